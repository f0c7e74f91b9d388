#!/bin/sh
# Runs clang-tidy (checks in .clang-tidy) on every C++ source of the tree,
# using the compile commands of the build tree given (default build/).
# Exits non-zero on any finding.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
command -v run-clang-tidy > /dev/null || { echo "lint: run-clang-tidy not found (Debian package clang-tidy)" >&2; exit 2; }
jobs=${JOBS:-$(nproc 2> /dev/null || echo 2)}
# Every floor of the one list (tools/floors/floors.txt) and tools/: their
# sources, and their headers through the header filter.
folders=$(grep -v '^#' "$here/tools/floors/floors.txt" | awk 'NF == 2 { printf "%s|", $1 }')tools
[ "$folders" != tools ] || { echo "lint: no floors in tools/floors/floors.txt" >&2; exit 2; }
# g++-only warning options in the compile commands are not clang's concern.
run-clang-tidy -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  -header-filter="^$here/($folders)/[^/]*\.h\$" \
  "$here/($folders)/" > "$build/lint.log" 2>&1 || true
if grep -E '(warning|error): ' "$build/lint.log" | grep -v '^Error while processing' > "$build/lint.findings"; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/lint.findings" | sort -u
  echo "lint: $(sort -u "$build/lint.findings" | wc -l) findings (full output in $build/lint.log)" >&2
  exit 1
fi
echo "lint: clean"
