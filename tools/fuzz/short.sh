#!/bin/sh
# A short libFuzzer run of every fuzz target, for CI: each target starts
# from the replay's inputs (fuzz_replay_tests --write-corpus) and runs
# SECONDS seconds (default 10: 17 targets, about three minutes in all). A
# finding (a crash, a sanitizer report, a broken invariant) fails the run;
# its input is kept in FINDINGS/<target>/ to be added to the target's seeds
# in tools/fuzz/fuzz_replay_test.cc, so the replay keeps checking it.
#
#   tools/fuzz/short.sh [-s SECONDS] [-b BUILD_DIR] [-j JOBS]
set -eu
cd "$(dirname "$0")/../.."

SECONDS_EACH=10
BUILD=build-fuzz
JOBS=${JOBS:-2}
while getopts s:b:j: opt; do
  case $opt in
    s) SECONDS_EACH=$OPTARG ;;
    b) BUILD=$OPTARG ;;
    j) JOBS=$OPTARG ;;
    *) exit 2 ;;
  esac
done

if [ ! -f "$BUILD/build.ninja" ]; then
  CXX=clang++ CC=clang cmake -S . -B "$BUILD" -G Ninja -DKVT_FUZZ=ON -DKVT_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" -j "$JOBS"

WORK="$BUILD/fuzz-short"
FINDINGS="$BUILD/findings"
rm -rf "$WORK"
mkdir -p "$WORK" "$FINDINGS"
"$BUILD/fuzz_replay_tests" --write-corpus "$WORK/seeds" >/dev/null

failed=""
for src in $(ls */*_fuzz.cc | sort); do
  program="$BUILD/$(basename "$src" .cc)"
  target=$(sed -n 's/^KVT_FUZZ_TARGET(\([a-z0-9_]*\)).*/\1/p' "$src" | head -n 1)
  [ -n "$target" ] || { echo "fuzz-short: no target in $src"; exit 1; }
  [ -x "$program" ] || { echo "fuzz-short: $program was not built"; exit 1; }
  corpus="$WORK/corpus/$target"
  mkdir -p "$corpus" "$FINDINGS/$target"
  seeds="$WORK/seeds/$target"
  [ -d "$seeds" ] || seeds=""
  log="$WORK/$target.log"
  if "$program" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
      -artifact_prefix="$FINDINGS/$target/" "$corpus" $seeds >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "fuzz-short: $target: ${runs:-?} inputs, $cov, no finding"
  else
    echo "fuzz-short: $target: FINDING (input in $FINDINGS/$target/):"
    grep -E 'fuzz invariant broken|ERROR: |SUMMARY: |runtime error' "$log" | head -n 5
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz-short: findings in:$failed"
  exit 1
fi
echo "fuzz-short: no findings"
