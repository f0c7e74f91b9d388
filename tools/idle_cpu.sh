#!/bin/sh
# CPU used by kvt while idle: the real program, in a detached 80x25 tmux,
# against tncsim on a pseudo-terminal, with no call due and (by default) no
# monitored traffic. Prints the CPU seconds used over the measured interval.
# Usage: tools/idle_cpu.sh [builddir] [seconds, default 30] [frames per minute, default 0] [page]
# With "page" the station serves its status page on a loopback port, and no
# client ever asks for it.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SPAN=${2:-30}
RATE=${3:-0}
PAGE=${4:-}
KVT="$BUILD/kvt"
SIM="$BUILD/tools/tncsim/tncsim"
for tool in tmux; do
  command -v $tool >/dev/null || { echo "idle_cpu: $tool is missing (make deps)" >&2; exit 1; }
done
[ -x "$KVT" ] && [ -x "$SIM" ] || { echo "idle_cpu: build first ($KVT, $SIM)" >&2; exit 1; }

DIR=$(mktemp -d "${TMPDIR:-/tmp}/kvt-idle-XXXXXX")
SOCK="kvt-idle-$$"
SIM_PID=""
cleanup() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$DIR"
}
trap cleanup EXIT INT TERM HUP

cd "$DIR"
crlf() { for l in "$@"; do printf '%s\r\n' "$l"; done; }
W=""
[ "$PAGE" = page ] && W="W 127.0.0.1:$((20000 + $$ % 20000))"
crlf "C$DIR/tnc:9600,N,8,1" "H TNC=K BEEP=N MYCALL=IW2IDL" \
     "$("$SIM" --print-profile --kind fbb5)" ${W:+"$W"} "* fine" > KVT.CNF
# A call half an hour away: nothing is due while we measure.
minute=$(( ($(date +%-M) + 30) % 60 ))
printf '%-8s%-8s%02d00%-8s0024\r\n' IW2BSR "" "$minute" FBB > KVT.DAT
crlf "* fine" >> KVT.DAT
crlf " aiuto" "* fine" > KVT.HLP

"$SIM" --link "$DIR/tnc" --rate "$RATE" --log "$DIR/tncsim.log" > /dev/null 2>&1 &
SIM_PID=$!
i=0
while [ ! -e "$DIR/tnc" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "idle_cpu: tncsim did not start" >&2; exit 1; }
  sleep 0.1
done

tmux -L "$SOCK" new-session -d -x 80 -y 25 "cd '$DIR' && exec '$KVT'"
PID=$(tmux -L "$SOCK" display-message -p -t 0 '#{pane_pid}')
i=0
until grep -q "station on the line" "$DIR/tncsim.log" 2>/dev/null; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "idle_cpu: kvt did not open the link" >&2; exit 1; }
  sleep 0.1
done
sleep 2  # past start-up and the TNC set-up

ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
HZ=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$SPAN"
kill -0 "$PID" 2>/dev/null || { echo "idle_cpu: kvt ended during the measurement" >&2; exit 1; }
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$HZ" -v span="$SPAN" -v rate="$RATE" -v page="${W:+, status page on}" 'BEGIN {
  cpu = (b - a) / hz
  printf "kvt idle for %d s (%s monitored frames/min%s): %.2f s CPU, %.3f s per minute\n", span, rate, page, cpu, cpu * 60 / span
}'
tmux -L "$SOCK" send-keys -t 0 Escape
