#!/bin/sh
# The floor check against small trees: each case writes one file with one
# include and expects the check to pass (0) or to fail (1) naming the file.
# A case may name the files of its tree's allow-list (files below app/ that
# may still build a whole station).
check=$(dirname "$0")/check_floors.sh
failures=0

run_case() {  # expected file include [allow-listed file...]
  expected=$1 file=$2 include=$3
  shift 3
  root=$(mktemp -d "${TMPDIR:-/tmp}/floors-test-XXXXXX")
  mkdir -p "$root/${file%/*}"
  printf '#pragma once\n\n#include <string>\n#include "%s"\n' "$include" > "$root/$file"
  printf '# the allow-list of this case\n' > "$root/allowed.txt"
  for name in "$@"; do echo "$name" >> "$root/allowed.txt"; done
  out=$(sh "$check" "$root" "$root/allowed.txt" 2>/dev/null)
  status=$?
  rm -rf "$root"
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $file including $include: exit $status, expected $expected"
    failures=$((failures + 1))
  elif [ "$expected" -eq 1 ] && ! printf '%s' "$out" | grep -q "^$file:4: includes $include"; then
    echo "FAIL: $file including $include: not named in the report: $out"
    failures=$((failures + 1))
  fi
}

run_case 0 calls/upload.cc store/message_index.h      # a floor below
run_case 0 store/expiry.cc store/message_index.h      # its own folder
run_case 0 desk/day_list.cc store/message_index.h     # a floor below
run_case 0 app/station.h calls/call.h                 # app/ holds every part
run_case 0 store/pending_list_state.h platform/files.h
run_case 0 web/status_site.cc core/call_summary.h     # the page stands on core/ alone
run_case 0 app/status_page.cc web/status_site.h
run_case 1 web/status_pages.cc store/message_index.h  # the page never reads the station
run_case 1 web/status_pages.cc ax25/frame.h           # a floor shared with ax25/
run_case 1 ax25/frame.cc web/html_text.h
run_case 0 screen/traffic_monitor_fuzz.cc tools/fuzz/fuzz_target.h
run_case 0 app/dialogue_call_test.cc app/test_station.h  # app/'s tests build whole stations
run_case 0 calls/call_test.cc app/test_station.h calls/call_test.cc  # an allow-listed test may
run_case 0 calls/fbb_test_support.h app/station.h calls/fbb_test_support.h  # so may a test helper
run_case 0 calls/test_call.h app/station_call.h calls/test_call.h  # and what builds a part from the station
run_case 1 store/packing_test.cc app/test_station.h   # a test not in the list may not
run_case 1 core/test_files.h app/test_station.h       # nor a test helper
run_case 1 store/packing_test.cc app/test_station.h store/expiry_test.cc  # another file's entry is no leave
run_case 1 store/packing_test.cc app/main_loop.h store/packing_test.cc  # the listed: the stations only
run_case 1 store/registration.cc tnc/tnc_link.h       # sideways
run_case 1 screen/traffic_monitor.cc calls/line_dispatch.h  # upwards
run_case 1 core/journal.cc store/message_index.h      # core stands on platform only
run_case 1 platform/files.cc core/journal.h
run_case 1 core/notices.h store/registration_state.h  # no record is an exception
run_case 1 store/registration_state.h calls/call_state.h
run_case 1 tnc/tnc_link.cc app/station.h              # the program's code never sees the station
run_case 1 calls/upload.cc desk/composition.h         # calls/ and desk/ share a floor
run_case 1 desk/composition.cc calls/upload.h
run_case 1 store/packing.cc desk/day_list.h           # upwards
run_case 1 tnc/tnc_link.cc tools/fuzz/fuzz_target.h   # only fuzz targets
run_case 0 calls/forwarding.cc fbb/forward_session.h  # the protocol is below the call
run_case 0 store/bid_record.cc fbb/proposal.h
run_case 1 fbb/lzhuf.cc ax25/frame.h                  # ax25/ and fbb/ share a floor
run_case 1 fbb/forward_session.cc store/message_base.h  # the protocol sees no store

# An entry of the allow-list whose file includes nothing from app/ (or is
# gone) fails the check, naming the entry: the list only shrinks.
run_stale() {  # entry file-written
  entry=$1 file=$2
  root=$(mktemp -d "${TMPDIR:-/tmp}/floors-test-XXXXXX")
  mkdir -p "$root/${file%/*}"
  printf '#pragma once\n\n#include "store/packing.h"\n' > "$root/$file"
  echo "$entry" > "$root/allowed.txt"
  out=$(sh "$check" "$root" "$root/allowed.txt" 2>/dev/null)
  status=$?
  rm -rf "$root"
  if [ "$status" -ne 1 ] || ! printf '%s' "$out" | grep -q "^$entry: in allowed.txt"; then
    echo "FAIL: stale entry $entry: exit $status, report: $out"
    failures=$((failures + 1))
  fi
}
run_stale store/packing_test.cc store/packing_test.cc  # needs it no more
run_stale store/gone_test.cc store/packing_test.cc     # names no file

# The repository itself passes.
sh "$check" "$(dirname "$0")/../.." || { echo "FAIL: the repository breaks its floors"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "floor check: all cases as expected"
[ "$failures" -eq 0 ]
