#!/bin/bash
# Inputs per second of each libFuzzer target, measured the way the README's
# table is: each target started from the replay's corpus (a fresh copy per
# run), with its -max_len, for SECONDS, and libFuzzer's own average read
# from its final statistics. Several fuzz trees given after --vs run side by
# side, one pair (or more) of processes per target at a time, so the ratio
# between them holds on a shared, noisy machine.
#
#   tools/fuzz/rate.sh [-t SECONDS] [-c CORPUS] FUZZ_TREE [--vs OTHER_TREE ...] [TARGET ...]
#
# CORPUS defaults to a directory written by build/fuzz_replay_tests
# --write-corpus (made on first use).
set -eu
seconds=60
corpus=""
while getopts "t:c:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    c) corpus=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-t SECONDS] [-c CORPUS] FUZZ_TREE [--vs OTHER_TREE ...] [TARGET ...]" >&2; exit 2; }
trees=("$1"); shift
while [ $# -ge 2 ] && [ "$1" = "--vs" ]; do trees+=("$2"); shift 2; done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(line_dispatch traffic_monitor config port_address tone list_registration message_index)

# Each target's -max_len: what its inputs need to reach every path (README).
max_len() {
  case $1 in
    port_address | tone) echo 256 ;;
    message_index) echo 6200 ;;
    *) echo 1024 ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$corpus" ]; then
  corpus=$work/corpus
  here=$(cd "$(dirname "$0")/../.." && pwd)
  "$here/build/fuzz_replay_tests" --write-corpus "$corpus" > /dev/null
fi

printf '%-18s' target
for tree in "${trees[@]}"; do printf ' %14s' "$(basename "$tree")"; done
echo
for t in "${targets[@]}"; do
  i=0
  for tree in "${trees[@]}"; do
    mkdir -p "$work/$t.$i"
    cp -r "$corpus/$t/." "$work/$t.$i/"
    "$tree/${t}_fuzz" -max_len="$(max_len "$t")" -max_total_time="$seconds" -print_final_stats=1 \
      "$work/$t.$i" > "$work/$t.$i.log" 2>&1 &
    i=$((i + 1))
  done
  wait
  printf '%-18s' "$t"
  i=0
  for tree in "${trees[@]}"; do
    rate=$(grep -o 'average_exec_per_sec: *[0-9]*' "$work/$t.$i.log" | grep -o '[0-9]*$' || echo failed)
    grep -q -E 'ERROR|invariant broken' "$work/$t.$i.log" && rate="$rate(crash)"
    printf ' %12s/s' "$rate"
    i=$((i + 1))
  done
  echo
done
