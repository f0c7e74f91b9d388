#!/bin/sh
# Checks that the folders are floors: a source file includes only its own
# folder and the floors below it.
#
#   platform/ <- core/ <- ax25/ <- tnc/, store/, screen/ <- calls/, desk/ <- app/
#
# tnc/, store/ and screen/ share a floor and never include each other; so do
# calls/ and desk/ (the operator's dialogues over the message base). The
# one exception: core/ may include the subsystems' plain state records
# (*_state.h), which themselves include only platform/ and other *_state.h;
# and core/station.h may include store/message_base.h and
# tnc/receive_notification.h, the parts it holds.
# A fuzz target (*_fuzz.cc) may also include tools/fuzz/.
#
# Usage: check_floors.sh [ROOT]   (ROOT defaults to the repository)
# Prints each wrong include as file:line: text, and exits 1 if there is one.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2

floor() {
  case "$1" in
    platform) echo 0 ;;
    core) echo 1 ;;
    ax25) echo 2 ;;
    tnc|store|screen) echo 3 ;;
    calls|desk) echo 4 ;;
    app) echo 5 ;;
    *) echo -1 ;;
  esac
}

status=0
for dir in platform core ax25 tnc store screen calls desk app; do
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
      name=${path##*/}
      ok=no
      case "$base" in
        *_state.h)
          # A state record stands on the platform and on other records only.
          if [ "$target" = platform ]; then ok=yes; fi
          case "$name" in *_state.h) ok=yes ;; esac
          ;;
        *)
          theirs=$(floor "$target")
          if [ "$target" = "$dir" ]; then ok=yes
          elif [ "$theirs" -ge 0 ] && [ "$theirs" -lt "$own" ]; then ok=yes
          elif [ "$dir" = core ]; then
            case "$name" in *_state.h) ok=yes ;; esac
            # The station holds the message base itself until it moves to app/.
            case "$base:$path" in station.h:store/message_base.h|station.h:tnc/receive_notification.h) ok=yes ;; esac
          fi
          case "$base:$path" in *_fuzz.cc:tools/fuzz/*) ok=yes ;; esac
          ;;
      esac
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
