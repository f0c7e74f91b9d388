#!/bin/sh
# The station against the simulated TNC and BBS, in the terminal.
# Usage: tools/demo.sh [builddir [demodir]]   (make demo builds first, then
# calls this; demodir is ./demo unless given)
#
# Prepares the demo directory afresh (KVT.CNF naming the simulator's
# pseudo-terminal, KVT.DAT calling within the next minute, the shipped
# examples/KVT.HLP, one queued message),
# starts tncsim in the background and kvt in the foreground; the simulator
# stops when kvt ends.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
KVT="$BUILD/kvt"
SIM="$BUILD/tools/tncsim/tncsim"
if [ ! -x "$KVT" ] || [ ! -x "$SIM" ]; then
  echo "demo: $KVT or $SIM missing; run 'make demo' to build them" >&2
  exit 1
fi
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "demo: needs a terminal (at least 80x25)" >&2
  exit 1
fi
size=$(stty size 2>/dev/null || echo "25 80")
rows=${size% *}
cols=${size#* }
if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
  echo "demo: the terminal is ${cols}x${rows}; the station needs 80x25. Enlarge it and retry." >&2
  exit 1
fi

BBS=IW2BSR
NODE=IR2UFV
MYCALL=IW2DEM
# ./demo is made afresh; a directory given must be new or empty.
if [ $# -ge 2 ]; then
  DEMO=$2
  case $DEMO in /*) ;; *) DEMO="$PWD/$DEMO" ;; esac
  if [ -e "$DEMO" ] && [ -n "$(ls -A "$DEMO")" ]; then
    echo "demo: $DEMO is not empty" >&2
    exit 1
  fi
else
  DEMO="$ROOT/demo"
  rm -rf "$DEMO"
fi
mkdir -p "$DEMO"
cd "$DEMO"

# Text files of the station end their lines with CR LF.
crlf() { for l in "$@"; do printf '%s\r\n' "$l"; done; }
# The profile of a BBS kind: its "S" line and, for FBB, the "P" line too.
profile() { "$SIM" --print-profile --kind "$1" --bbs "$BBS" | while IFS= read -r l; do crlf "$l"; done; }

{
  crlf "C./tnc:9600,N,8,1" "H TNC=K BEEP=N MYCALL=$MYCALL"
  profile fbb
  profile pbbs
  crlf "* fine"
} > KVT.CNF

# The call: the next whole minute, or the one after when it is too close to
# start the station in time. Window 00-24: every hour of the day.
now=$(date +%s)
at=$(( (now / 60 + 1) * 60 ))
[ $((at - now)) -lt 15 ] && at=$((at + 60))
minute=$(date -d "@$at" +%M)
call_at=$(date -d "@$at" +%H:%M)
printf '%-8s%-8s%s00%-8s0024\r\n' "$BBS" "$NODE" "$minute" "FBB" > KVT.DAT
crlf "* fine" >> KVT.DAT

cp "$ROOT/examples/KVT.HLP" KVT.HLP

# One message already composed and queued for the BBS: record 1 of KVT.MES
# (last number 2, batch closed, schedule entry 1), the header of message 2,
# its text in MSG2.DAT and its number in the queue MFIW2BSR.
zeros() { head -c "$1" /dev/zero; }
{
  printf '%65s' ''                       # text fields, blank in record 1
  printf '\000\000\000\100'              # lastNumber 2.0 (IEEE single, little-endian)
  printf '%6s0' ''                       # size blank, dirtyFlag "0"
  printf '\000\000\001\000'              # transferCount 0, scheduleIndex 1
  zeros 48
  printf ' B %-8s%-8s%-8s%-8s%-5s%-25s' "$MYCALL" "ALL" "@ITA" "$(date +%d/%m/%y)" \
         "$(date +%H:%M)" "Saluti dalla demo di KVT"
  printf '\000\000\000\100'              # number 2.0
  printf '%6s0' '3'
  printf '\000\000\001\000'
  zeros 48
} > KVT.MES
crlf "Messaggio di prova scritto dalla demo." \
     "La stazione lo consegna alla BBS nella prima chiamata." \
     "73 de $MYCALL" > MSG2.DAT
printf ' 2 \r\n' > "MF$BBS"

"$SIM" --link ./tnc --kind fbb --bbs "$BBS" --node "$NODE" --rate 20 --cps 150 \
       --connect-delay 1500 --log tncsim.log --rx-log tncsim-rx.log \
       --received received > tncsim.out 2> tncsim.err &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT INT TERM HUP

tries=0
while [ ! -e tnc ]; do
  tries=$((tries + 1))
  if [ $tries -gt 50 ] || ! kill -0 "$SIM_PID" 2>/dev/null; then
    echo "demo: the simulator did not start:" >&2
    cat tncsim.err >&2
    exit 1
  fi
  sleep 0.1
done

echo "KVT demo in $DEMO: the station calls $BBS via $NODE at $call_at."
echo "Press L to read what arrived, H for help, Esc to end."
sleep 2
"$KVT" || true
echo "Demo finished. Files in $DEMO (KVT.LOG, KVT.MES, MSG*.DAT, received/)."
