#!/bin/sh
# Checks that the folders are floors: a source file includes only its own
# folder and the floors below it.
#
#   platform/ <- core/ <- ax25/, web/ <- tnc/, store/, screen/ <- calls/, desk/ <- app/
#
# ax25/ and web/ (the status page, rendered from its snapshot record alone)
# share a floor and never include each other; tnc/, store/ and screen/ share a floor and never include each other; so do
# calls/ and desk/ (the operator's dialogues over the message base). There is
# no exception for the program's own code: a part that writes another floor's
# record cannot see it. Only app/ sees every part: the station that holds and
# wires them is app/station.h.
#
# Test code may also drive its part inside a whole station, as the program
# wires it: a test (*_test.cc), fuzz target (*_fuzz.cc), benchmark
# (*_bench.cc) or test support (test_*.h, *_test_support.h, *_station.h) may
# include the station and what builds a part from it (app/station.h,
# app/station_*.h) and the stations app/ builds for tests
# (app/*_station.h). A fuzz target may also include tools/fuzz/.
#
# Usage: check_floors.sh [ROOT]   (ROOT defaults to the repository)
# Prints each wrong include as file:line: text, and exits 1 if there is one.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2

floor() {
  case "$1" in
    platform) echo 0 ;;
    core) echo 1 ;;
    ax25|web) echo 2 ;;
    tnc|store|screen) echo 3 ;;
    calls|desk) echo 4 ;;
    app) echo 5 ;;
    *) echo -1 ;;
  esac
}

is_test_code() {
  case "$1" in
    *_test.cc|*_fuzz.cc|*_bench.cc|test_*.h|*_test_support.h|*_station.h) return 0 ;;
  esac
  return 1
}

status=0
for dir in platform core ax25 web tnc store screen calls desk app; do
  [ -d "$dir" ] || continue
  own=$(floor "$dir")
  for file in "$dir"/*.h "$dir"/*.cc; do
    [ -f "$file" ] || continue
    base=${file##*/}
    # file:line:path for every quoted include of a project folder
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/[^"]*"' "$file" |
      sed 's/^\([0-9]*\):.*"\([^"]*\)".*/\1 \2/' > "${TMPDIR:-/tmp}/floors.$$"
    while read -r line path; do
      target=${path%%/*}
      ok=no
      theirs=$(floor "$target")
      if [ "$target" = "$dir" ]; then ok=yes
      elif [ "$theirs" -ge 0 ] && [ "$theirs" -lt "$own" ]; then ok=yes
      fi
      if is_test_code "$base"; then
        case "$path" in app/station.h|app/station_*.h|app/*_station.h) ok=yes ;; esac
      fi
      case "$base:$path" in *_fuzz.cc:tools/fuzz/*) ok=yes ;; esac
      if [ "$ok" = no ]; then
        echo "$file:$line: includes $path"
        status=1
      fi
    done < "${TMPDIR:-/tmp}/floors.$$"
    rm -f "${TMPDIR:-/tmp}/floors.$$"
  done
done
if [ "$status" -ne 0 ]; then
  echo "wrong floors: a folder includes only itself and the floors below it (tools/floors/check_floors.sh)" >&2
fi
exit $status
