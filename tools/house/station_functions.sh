#!/bin/sh
# Counts, per folder above platform/, the functions defined in the program's
# sources (tests, fuzz targets, benchmarks and test supports left out) and
# how many of them are handed the whole station. A function that takes the
# station can read and change anything; the parts below app/ should be
# handed only what they use.
#
# Usage: station_functions.sh [-l]   (-l lists the functions that take it)
# Needs Universal Ctags.
root=$(dirname "$0")/../..
cd "$root" || exit 2
command -v ctags >/dev/null || { echo "station_functions.sh: needs Universal Ctags (apt-get install universal-ctags)" >&2; exit 2; }
list=${TMPDIR:-/tmp}/station_functions.$$
trap 'rm -f "$list"' EXIT
# The floors above platform/, from the one list of them.
dirs=$(grep -v '^#' tools/floors/floors.txt | awk 'NF == 2 && $1 != "platform" { print $1 }')
[ -n "$dirs" ] || { echo "station_functions.sh: no floors in tools/floors/floors.txt" >&2; exit 2; }
# shellcheck disable=SC2086
ctags -x --c++-kinds=f --_xformat='%F|%N|%S' -R $dirs 2>/dev/null |
  grep -v '_test\.cc|\|_fuzz\.cc|\|_bench\.cc|\|test_support\|/test_\|/fake_\|faulty_station' > "$list"
total=0
taking=0
for dir in $dirs; do
  all=$(grep -c "^$dir/" "$list")
  whole=$(grep "^$dir/" "$list" | grep -c 'Station *[&*]')
  printf '%-8s %4d functions, %4d take the station\n' "$dir/" "$all" "$whole"
  total=$((total + all))
  taking=$((taking + whole))
done
printf '%-8s %4d functions, %4d take the station\n' "all" "$total" "$taking"
if [ "$1" = -l ]; then
  grep 'Station *[&*]' "$list" | cut -d'|' -f1,2 | tr '|' ' '
fi
