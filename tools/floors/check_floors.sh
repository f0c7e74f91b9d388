#!/bin/sh
# Checks that the folders are floors: a source file includes only its own
# folder and the floors below it. The floors and their levels are the one
# list in floors.txt beside this script:
#
#   platform/ <- core/ <- ax25/ <- tnc/, store/, screen/ <- calls/, desk/ <- app/
#
# Folders of one level never include each other. There is no exception for
# the program's own code: a part that writes another floor's record cannot
# see it. Only app/ sees every part: the station that holds and wires them is
# app/station.h.
#
# Tests, fuzz targets, benchmarks and test helpers drive their part through
# their own floor's fakes. The few below app/ that still build a whole
# station are named one a line in the allow-list (station_tests.txt beside
# this script): those alone may include the station, what builds a part from
# it (app/station.h, app/station_*.h) and the test stations
# (app/*_station.h). A name in the list whose file no longer includes app/
# is reported too, so the list only shrinks. A fuzz target may also include
# tools/fuzz/.
#
# Usage: check_floors.sh [ROOT [ALLOW_LIST]]   (ROOT defaults to the
# repository, ALLOW_LIST to station_tests.txt beside this script)
# Prints each wrong include as file:line: text, and exits 1 if there is one.
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$here/../..}
allow=${2:-$here/station_tests.txt}
floors=$here/floors.txt
cd "$root" || exit 2
[ -f "$floors" ] || { echo "check_floors.sh: no list of floors $floors" >&2; exit 2; }
[ -f "$allow" ] || { echo "check_floors.sh: no allow-list $allow" >&2; exit 2; }

# The floors, lowest first, and each one's level.
floor_dirs=$(grep -v '^#' "$floors" | awk 'NF == 2 { print $1 }')
levels=" $(grep -v '^#' "$floors" | awk 'NF == 2 { printf "%s=%s ", $1, $2 }')"
floor() {
  rest=${levels#* "$1"=}
  if [ "$rest" = "$levels" ]; then echo -1; else echo "${rest%% *}"; fi
}

allowed() {
  grep -v '^#' "$allow" | grep -qxF "$1"
}

tmp=${TMPDIR:-/tmp}/floors.$$
status=0
for dir in $floor_dirs; do
  [ -d "$dir" ] || continue
  own=$(floor "$dir")
  for file in "$dir"/*.h "$dir"/*.cc; do
    [ -f "$file" ] || continue
    base=${file##*/}
    station_ok=no
    allowed "$file" && station_ok=yes
    # file:line:path for every quoted include of a project folder
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/[^"]*"' "$file" |
      sed 's/^\([0-9]*\):.*"\([^"]*\)".*/\1 \2/' > "$tmp"
    while read -r line path; do
      target=${path%%/*}
      ok=no
      theirs=$(floor "$target")
      if [ "$target" = "$dir" ]; then ok=yes
      elif [ "$theirs" -ge 0 ] && [ "$theirs" -lt "$own" ]; then ok=yes
      fi
      if [ "$station_ok" = yes ]; then
        case "$path" in app/station.h|app/station_*.h|app/*_station.h) ok=yes ;; esac
      fi
      case "$base:$path" in *_fuzz.cc:tools/fuzz/*) ok=yes ;; esac
      if [ "$ok" = no ]; then
        echo "$file:$line: includes $path"
        status=1
      fi
    done < "$tmp"
    rm -f "$tmp"
  done
done
# The allow-list names only files that still need it.
for file in $(grep -v '^#' "$allow"); do
  if [ ! -f "$file" ] || ! grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/' "$file"; then
    echo "$file: in $(basename "$allow") but includes nothing from app/: take it out of the list"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "wrong floors: a folder includes only itself and the floors below it (tools/floors/check_floors.sh)" >&2
fi
exit $status
