#!/bin/sh
# Runs every benchmark program of a build (make bench).
# Usage: tools/bench.sh [builddir]
set -eu
BUILD=${1:-build}
found=0
for b in "$BUILD"/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" -eq 1 ] || { echo "bench: no benchmark programs in $BUILD" >&2; exit 1; }
