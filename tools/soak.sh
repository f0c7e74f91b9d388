#!/bin/sh
# The soak run: the real kvt against tncsim for a number of simulated days,
# both under libfaketime at a speed-up, with monitored traffic and new
# bulletins at each call. At the end it prints the calls scheduled and made
# per day, the time-outs, the KVT.ERR lines by number and place, kvt's memory
# and descriptors at the start and the end, and the consistency of the base.
#
# Usage: tools/soak.sh [--build DIR] [--days N] [--speed X] [--start "YYYY-MM-DD hh:mm:ss"]
#                      [--dir DIR] [--rate N] [--new N] [--calls one|all]
#   --build  build tree holding kvt, tncsim and soak_check        [build]
#   --days   simulated days                                        [7]
#   --speed  libfaketime speed-up                                  [1000]
#   --start  simulated start (UTC), across the year's end          [2024-12-28 23:30:00]
#   --dir    working directory, made afresh                        [soak-run]
#   --rate   monitored frames per simulated minute                 [2]
#   --new    new bulletins at the BBS before each call             [2]
#   --calls  one: one entry, every hour at minute 05; all: CALLS=ALL with
#            three entries for three BBSs (every hour at 05; 06-22 at 20;
#            20-06 through the node at 05, after the first)     [one]
# A week at 1000 times takes about 10 minutes. `make soak` runs a week of each.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=build
DAYS=7
SPEED=1000
START="2024-12-28 23:30:00"
DIR=soak-run
RATE=2
NEW=2
CALLS=one
while [ $# -gt 0 ]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --days) DAYS=$2; shift 2 ;;
    --speed) SPEED=$2; shift 2 ;;
    --start) START=$2; shift 2 ;;
    --dir) DIR=$2; shift 2 ;;
    --rate) RATE=$2; shift 2 ;;
    --new) NEW=$2; shift 2 ;;
    --calls) CALLS=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
done
case $CALLS in one|all) ;; *) echo "soak: --calls one or all" >&2; exit 2 ;; esac
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
case $DIR in /*) ;; *) DIR="$PWD/$DIR" ;; esac
KVT="$BUILD/kvt"
SIM="$BUILD/tools/tncsim/tncsim"
CHECK="$BUILD/tools/soak/soak_check"
for p in "$KVT" "$SIM" "$CHECK"; do
  [ -x "$p" ] || { echo "soak: $p missing; build first (make build)" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "soak: needs tmux" >&2; exit 1; }
FAKELIB=
for f in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 \
         /usr/lib/faketime/libfaketime.so.1 /usr/lib64/faketime/libfaketime.so.1 /usr/local/lib/faketime/libfaketime.so.1; do
  [ -f "$f" ] && FAKELIB=$f && break
done
[ -n "$FAKELIB" ] || { echo "soak: needs libfaketime (apt-get install faketime)" >&2; exit 1; }

startEpoch=$(date -u -d "$START" +%s)
endEpoch=$((startEpoch + DAYS * 86400))
realSeconds=$(( (DAYS * 86400 + SPEED - 1) / SPEED ))
FAKE="@$START x$SPEED"

rm -rf "$DIR"
mkdir -p "$DIR"
cd "$DIR"
crlf() { for l in "$@"; do printf '%s\r\n' "$l"; done; }
if [ $CALLS = one ]; then
  crlf "C./tnc:9600,N,8,1" "H TNC=K BEEP=N MYCALL=IW2SOK" \
       "$("$SIM" --print-profile --kind fbb5 --bbs IW2BSR)" "$("$SIM" --print-profile --kind pbbs --bbs IW2BSR)" \
       "* fine" > KVT.CNF
  # One entry, called directly at minute 05 of every hour (window 00-24).
  crlf "IW2BSR          0500FBB     0024" "* fine" > KVT.DAT
  MORE=
else
  # Each BBS has its own prompt, so each its own profile (named after it).
  profile() { "$SIM" --print-profile --kind fbb5 --bbs "$1" | head -n 1 | sed "s/^SFBB     /SFBB5$2 /"; }
  crlf "C./tnc:9600,N,8,1" "H TNC=K BEEP=N MYCALL=IW2SOK CALLS=ALL" \
       "$(profile IW2BSR BSR)" "$(profile IK1AAA AAA)" "$(profile I2BBB BBB)" "* fine" > KVT.CNF
  crlf "IW2BSR          0500FBB5BSR 0024" "IK1AAA          2000FBB5AAA 0622" "I2BBB   IR2UFV  0500FBB5BBB 2006" \
       "* fine" > KVT.DAT
  MORE="--also-bbs IK1AAA --also-bbs I2BBB"
fi
crlf " Aiuto: ESC fine" "* fine" > KVT.HLP
printf 'set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n' > tmux.conf

SOCK="kvt-soak-$$"
simPid=
finish() {
  tmux -L "$SOCK" -f tmux.conf kill-server 2>/dev/null || true
  [ -n "$simPid" ] && kill "$simPid" 2>/dev/null || true
}
trap finish EXIT
trap 'exit 130' INT TERM

TZ=UTC LD_PRELOAD="$FAKELIB" FAKETIME="$FAKE" "$SIM" --link ./tnc --log tncsim.log --received received \
  --rate "$RATE" --new-per-call "$NEW" --keep-serving $MORE > sim.out 2> sim.err &
simPid=$!
i=0
while [ ! -L tnc ]; do
  i=$((i + 1))
  [ $i -gt 100 ] && { echo "soak: tncsim did not start: $(cat sim.err)" >&2; exit 1; }
  sleep 0.05
done

tmux -L "$SOCK" -f tmux.conf new-session -d -x 80 -y 25 \
  "cd '$DIR' && TERM=screen TZ=UTC LD_PRELOAD='$FAKELIB' FAKETIME='$FAKE' ASAN_OPTIONS=verify_asan_link_order=0 exec '$KVT'"
began=$(date +%s)
kvtPid=$(tmux -L "$SOCK" -f tmux.conf display-message -p -t 0 '#{pane_pid}')
alive() { [ "$(tmux -L "$SOCK" -f tmux.conf display-message -p -t 0 '#{pane_dead}' 2>/dev/null)" = 0 ]; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$kvtPid/status" 2>/dev/null || echo 0; }
fds() { ls "/proc/$kvtPid/fd" 2>/dev/null | wc -l; }

echo "soak: $DAYS simulated days from $START UTC at $SPEED times: about $((realSeconds / 60)) min $((realSeconds % 60)) s"
# "At the start": once the first hour (and its call) has passed.
sleep $(( (3600 + SPEED - 1) / SPEED ))
rssStart=$(rss); fdStart=$(fds); rssPeak=$rssStart; fdPeak=$fdStart
crashed=no
while :; do
  now=$(date +%s)
  left=$((began + realSeconds - now))
  [ $left -le 0 ] && break
  if ! alive; then crashed=yes; break; fi
  r=$(rss); f=$(fds)
  [ "$r" -gt "$rssPeak" ] && rssPeak=$r
  [ "$f" -gt "$fdPeak" ] && fdPeak=$f
  sleep $(( left < 10 ? left : 10 ))
done
rssEnd=$(rss); fdEnd=$(fds)
endedInOrder=no
if [ $crashed = no ]; then
  tmux -L "$SOCK" -f tmux.conf send-keys -t 0 Escape
  i=0
  while alive && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  alive || endedInOrder=yes
fi
finish
simPid=

echo
echo "== soak report: $DAYS days from $START UTC, speed-up $SPEED, monitor $RATE frames/min, $NEW new bulletins a call, calls $CALLS"
echo "kvt: crashed $crashed; ended by Escape in order $endedInOrder; KVT.CAN $( [ -s KVT.CAN ] && echo "$(wc -l < KVT.CAN | tr -d ' ') rows" || echo missing)"
echo
[ -f KVT.LOG ] || : > KVT.LOG
[ -f KVT.ERR ] || : > KVT.ERR
if [ $CALLS = all ]; then
echo "calls per entry (scheduled: its minute in each hour of its window within the run; made: its BBS's"
echo "                 prompt in that hour's log; bye: ended by the BBS after B; passed over: logged)"
t=$(( (startEpoch / 3600) * 3600 ))
: > scheduled.txt
while [ $t -le $endEpoch ]; do
  date -u -d "@$t" '+%d/%m/%y %H' >> scheduled.txt
  t=$((t + 3600))
done
awk -v start="$startEpoch" -v end="$endEpoch" -v first="$(( (startEpoch / 3600) * 3600 ))" '
  function inWindow(f, t, h) { if (f == t) return h == f; if (t >= 23) return h >= f; if (f < t) return h >= f && h < t; return h >= f || h < t }
  BEGIN {
    n = split("IW2BSR IK1AAA I2BBB", call, " "); split("5 20 5", minute, " "); split("0 6 20", from, " "); split("24 22 6", to, " ")
  }
  FILENAME == "scheduled.txt" {
    at = first + 3600 * (FNR - 1)
    for (e = 1; e <= n; e++) {
      m = at + minute[e] * 60
      if (m >= start && m <= end && inWindow(from[e], to[e], $2 + 0)) { sched[e]++; want[call[e] " " $1 " " $2] = 1 }
    }
    next
  }
  {
    sub(/\r$/, "")
    day = $1; hour = substr($2, 1, 2)
    if ($4 == "BBS>") {
      bbs = $3
      if (!((bbs " " day " " hour) in seen)) { seen[bbs " " day " " hour] = 1; if ((bbs " " day " " hour) in want) made[bbs]++; else extra[bbs]++ }
    }
    if (index($0, "*** DISCONNECTED") && bbs != "") { bye[bbs]++; bbs = "" }
    if (index($0, " Time out ")) timeouts[bbs]++
    if (index($0, "Chiamata saltata")) passed[$7]++
  }
  END {
    printf "  %-7s %-8s %-6s %9s %5s %4s %9s %11s %6s\n", "entry", "bbs", "window", "scheduled", "made", "bye", "time-outs", "passed over", "other"
    for (e = 1; e <= n; e++) {
      c = call[e]
      printf "  %-7d %-8s %02d-%02d  %9d %5d %4d %9d %11d %6d\n", e, c, from[e], to[e], sched[e], made[c], bye[c], timeouts[c], passed[c], extra[c]
      ts += sched[e]; tm += made[c]; tb += bye[c]; tt += timeouts[c]; tp += passed[c]; te += extra[c]
    }
    printf "  %-7s %-8s %-6s %9d %5d %4d %9d %11d %6d\n", "total", "", "", ts, tm, tb, tt, tp, te
  }' scheduled.txt KVT.LOG
else
echo "calls per day (scheduled: the hour's minute 05 within the run; made: a call in that hour's log;"
echo "               bye: ended by the BBS after B; time-outs: ended by 500 s of silence)"
t=$(( (startEpoch / 3600) * 3600 + 300 ))
[ $t -lt "$startEpoch" ] && t=$((t + 3600))
: > scheduled.txt
while [ $t -le $endEpoch ]; do
  date -u -d "@$t" '+%d/%m/%y %H' >> scheduled.txt
  t=$((t + 3600))
done
awk '
  FILENAME == "scheduled.txt" { if (!($1 in sched)) order[++days] = $1; sched[$1]++; want[$1 " " $2] = 1; next }
  {
    day = $1; hour = substr($2, 1, 2)
    if (!((day " " hour) in seen)) { seen[day " " hour] = 1; if ((day " " hour) in want) made[day]++; else extra[day]++ }
    if (index($0, "*** DISCONNECTED")) bye[day]++
    if (index($0, " Time out ")) timeouts[day]++
    if (index($0, "Busy") || index($0, "Failure") || index($0, "retry count exceeded")) refused[day]++
  }
  END {
    printf "  %-9s %9s %5s %4s %9s %7s %6s\n", "day", "scheduled", "made", "bye", "time-outs", "refused", "other"
    for (i = 1; i <= days; i++) {
      d = order[i]
      printf "  %-9s %9d %5d %4d %9d %7d %6d\n", d, sched[d], made[d], bye[d], timeouts[d], refused[d], extra[d]
      ts += sched[d]; tm += made[d]; tb += bye[d]; tt += timeouts[d]; tr += refused[d]; te += extra[d]
    }
    printf "  %-9s %9d %5d %4d %9d %7d %6d\n", "total", ts, tm, tb, tt, tr, te
  }' scheduled.txt KVT.LOG
fi
echo
echo "KVT.ERR lines by error number and place:"
if [ -s KVT.ERR ]; then
  awk '{ n[$4 " " $7]++ } END { for (k in n) { split(k, p, " "); printf "  error %3s at place %5s: %d\n", p[1], p[2], n[k] } }' KVT.ERR | sort
else
  echo "  none"
fi
echo
echo "kvt memory (RSS) and descriptors: start $rssStart kB, $fdStart fds; end $rssEnd kB, $fdEnd fds; peak $rssPeak kB, $fdPeak fds"
connects=$(grep -c " connected to bbs$" tncsim.log 2>/dev/null || true)
[ $CALLS = all ] && for c in IW2BSR IK1AAA I2BBB; do
  echo "simulator, $c: $(grep -c " at bbs $c: connected$" tncsim.log 2>/dev/null || true) connections, $(grep -c " at bbs $c: bye$" tncsim.log 2>/dev/null || true) byes"
done
reads=$(grep -c " read [0-9]*$" tncsim.log 2>/dev/null || true)
echo "simulator: $connects connections to the BBS, $((connects * NEW)) new bulletins offered, $reads messages read"
"$CHECK" . || true
