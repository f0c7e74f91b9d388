#!/bin/sh
# The KISS-against-AGW benchmark on the direwolf lab (make bench-kiss; not
# part of make test). Brings up a lab of its own (two direwolf TNCs, direwolf
# A also a plain KISS TNC), a peer on direwolf B (peer.py), and times the same
# transfer over direwolf A's AGW port (direwolf's link layer) and over its
# KISS port (the station's own link), side by side in one run, with the same
# PACLEN and MAXFRAME on both sides. Prints each time and the ratios.
#
# Usage: tools/kiss_bench/run.sh [builddir]
# Environment: DIREWOLF_LAB_DIR (../shared/direwolf), MODEM (1200), BYTES
# (5120), LOSS (0: each transmission lost with this probability, each way),
# LOSS_SEED (1), RUNS (1), PORT_BASE (8340).
set -eu
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")" && pwd)
LABDIR=${DIREWOLF_LAB_DIR:-$HERE/../../../shared/direwolf}
[ -d "$LABDIR" ] || LABDIR=/work/shared/direwolf
MODEM=${MODEM:-1200}
BYTES=${BYTES:-5120}
LOSS=${LOSS:-0}
RUNS=${RUNS:-1}
BASE=${PORT_BASE:-8340}
BENCH=$BUILD/tools/kiss_bench/kiss_bench
[ -x "$BENCH" ] || { echo "kiss_bench: build $BENCH first" >&2; exit 1; }

RUN=$(mktemp -d /tmp/kiss-bench.XXXXXX)
export LAB_RUN=$RUN AGW_PORT_A=$BASE AGW_PORT_B=$((BASE + 1)) UDP_PORT_A=$((BASE + 2)) UDP_PORT_B=$((BASE + 3))
export KISS_PORT_A=$((BASE + 4)) MODEM PACLEN=256 MAXFRAME=4 FRACK=3 RETRY=10 MAXV22=0
export LOSS_A2B=$LOSS LOSS_B2A=$LOSS LOSS_SEED=${LOSS_SEED:-1}
PEER=
labDown() {
  [ -n "$PEER" ] && kill "$PEER" 2>/dev/null || true
  PEER=
  (cd "$LABDIR" && ./lab-down.sh >/dev/null 2>&1) || true
}
trap labDown EXIT INT TERM
# A fresh lab for every transfer: with loss, each transfer meets the same
# seeded sequence of lost transmissions.
labUp() {
  rm -f "$RUN/peer.out"
  (cd "$LABDIR" && ./lab-up.sh >"$RUN/lab-up.out" 2>&1) || { cat "$RUN/lab-up.out" >&2; return 1; }
  python3 "$HERE/peer.py" --agw-port $((BASE + 1)) --call IW2BEN --lib "$LABDIR" >"$RUN/peer.out" 2>&1 &
  PEER=$!
  i=0
  until grep -q ready "$RUN/peer.out" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 100 ] || { cat "$RUN/peer.out" >&2; return 1; }
    sleep 0.1
  done
}

AGW="AGW:127.0.0.1:$BASE"
KISS="KISSTCP:127.0.0.1:$((BASE + 4)),PACLEN=256,MAXFRAME=4,FRACK=3,RETRY=10,BAUD=$MODEM,TXDELAY=100"
# One time in seconds; the first line of kiss_bench's answer.
timeOf() {
  labUp || return 1
  "$BENCH" "$1" IW2ABC IW2BEN "$2" "$BYTES" >"$RUN/one.out" 2>"$RUN/one.err" || { cat "$RUN/one.err" >&2; return 1; }
  labDown
  awk '{print $3}' "$RUN/one.out"
}
echo "direwolf lab, MODEM=$MODEM, $BYTES bytes, PACLEN 256, MAXFRAME 4, loss $LOSS each way (seed $LOSS_SEED)"
raw=$((MODEM / 8))
for dir in down up; do
  r=0
  while [ $r -lt "$RUNS" ]; do
    a=$(timeOf "$AGW" $dir) || { echo "AGW $dir failed" >&2; exit 1; }
    k=$(timeOf "$KISS" $dir) || { echo "KISS $dir failed" >&2; exit 1; }
    awk -v d=$dir -v a="$a" -v k="$k" -v n="$BYTES" -v raw=$raw 'BEGIN {
      printf "%-4s AGW %7.2f s %6.1f B/s (%3.0f%% of %d)   KISS %7.2f s %6.1f B/s (%3.0f%%)   KISS/AGW %.3f\n",
             d, a, n / a, 100 * n / a / raw, raw, k, n / k, 100 * n / k / raw, k / a }'
    r=$((r + 1))
  done
done
