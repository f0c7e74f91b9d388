#!/bin/bash
# The status page in a real browser: the real kvt, in a detached 80x25 tmux,
# against tncsim on a pseudo-terminal, with a call due a few seconds after
# start-up; Debian's chromium, headless, loads "/" during the call and after
# it, the page's parts are checked in the DOM it built, and a screenshot of
# the page after the call is saved.
# Usage: tools/browser_test.sh [builddir] [screenshot, default doc/status-page.png]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SHOT=${2:-$ROOT/doc/status-page.png}
case $SHOT in /*) ;; *) SHOT="$ROOT/$SHOT" ;; esac
KVT="$BUILD/kvt"
SIM="$BUILD/tools/tncsim/tncsim"
[ -x "$KVT" ] && [ -x "$SIM" ] || { echo "browser_test: build first ($KVT, $SIM)" >&2; exit 1; }
command -v chromium > /dev/null || "$ROOT/tools/install-deps.sh" chromium
command -v tmux > /dev/null || { echo "browser_test: tmux is missing (make deps)" >&2; exit 1; }

DIR=$(mktemp -d "${TMPDIR:-/tmp}/kvt-browser-XXXXXX")
SOCK="kvt-browser-$$"
PORT=$((20000 + $$ % 20000))
SIM_PID=""
cleanup() {
  tmux -L "$SOCK" kill-server 2> /dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2> /dev/null || true
  # chromium's helpers may still be leaving their profile
  rm -rf "$DIR" 2> /dev/null || { sleep 1; rm -rf "$DIR"; }
}
trap cleanup EXIT INT TERM HUP
fail() {
  echo "browser_test: $*" >&2
  echo "--- screen:" >&2
  tmux -L "$SOCK" capture-pane -p -t 0 >&2 2> /dev/null || true
  exit 1
}

# One GET with the shell's own socket; the answer's body on stdout.
fetch() {
  local answer
  exec 3<> "/dev/tcp/127.0.0.1/$PORT" || return 1
  printf 'GET %s HTTP/1.0\r\nHost: localhost\r\n\r\n' "$1" >&3
  answer=$(cat <&3)
  exec 3<&-
  printf '%s' "${answer#*$'\r\n\r\n'}"
}

# The DOM chromium builds from a page, or a screenshot of it.
browser() {
  local profile sandbox=()
  profile=$(mktemp -d "$DIR/chromium-XXXXXX")
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" "$@" 2> "$DIR/chromium.log"
}

expect_text() {  # dom what...
  local dom=$1 what
  shift
  for what in "$@"; do
    grep -qF -- "$what" <<< "$dom" || fail "the page lacks: $what"
  done
}

cd "$DIR"
crlf() { for l in "$@"; do printf '%s\r\n' "$l"; done; }
crlf "C$DIR/tnc:9600,N,8,1" "H TNC=K BEEP=N MYCALL=IW2WEB" "$("$SIM" --print-profile --kind fbb5)" \
  "W 127.0.0.1:$PORT" "* fine" > KVT.CNF
crlf " aiuto" "* fine" > KVT.HLP
crlf "RADIO.TXT" > DFIW2BSR
# The call 20 s from now (minute and second of the schedule's MMSS).
at=$(($(date +%s) + 20))
printf '%-8s%-8s%s%-8s0024\r\n' IW2BSR "" "$(date -d "@$at" +%M%S)" FBB > KVT.DAT
crlf "* fine" >> KVT.DAT

# A slow channel (200 characters a second) and new bulletins: the call
# lasts long enough to be seen under way.
"$SIM" --link "$DIR/tnc" --cps 200 --new-per-call 4 --log "$DIR/tncsim.log" > /dev/null 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do [ -e "$DIR/tnc" ] && break; sleep 0.1; done
[ -e "$DIR/tnc" ] || fail "tncsim did not start"
tmux -L "$SOCK" new-session -d -x 80 -y 25 "cd '$DIR' && exec '$KVT'"

for _ in $(seq 100); do fetch /api/status > /dev/null 2>&1 && break; sleep 0.1; done
fetch /api/status | grep -q '"station":{"call":"IW2WEB"' || fail "the page does not answer on port $PORT"
dom=$(browser --dump-dom "http://127.0.0.1:$PORT/")
expect_text "$dom" "KVT <span class=\"air\">IW2WEB</span>" "Nessuna chiamata in corso" \
  "Voce 1: <span class=\"air\">IW2BSR</span> alle" "aperta" "Chiamate al giorno" "<svg"
echo "browser_test: before the call: station, port, next call, plots"

# During the call.
for _ in $(seq 600); do fetch /api/status | grep -q '"call":{"bbs"' && break; sleep 0.1; done
fetch /api/status | grep -q '"call":{"bbs"' || fail "no call under way on the page"
dom=$(browser --dump-dom "http://127.0.0.1:$PORT/")
expect_text "$dom" "<h2>Chiamata in corso</h2><p><span class=\"air\">IW2BSR</span> · "
echo "browser_test: during the call: $(grep -o 'IW2BSR</span> · [^<]*' <<< "$dom" | head -1 | sed 's/<\/span>//')"

# After it.
for _ in $(seq 1200); do fetch /api/status | grep -q '"call":null,"last_calls":\[{' && break; sleep 0.1; done
fetch /api/status | grep -q '"call":null,"last_calls":\[{' || fail "the call did not end on the page"
sleep 1  # the file-read parts of the snapshot follow at the next pass
dom=$(browser --dump-dom "http://127.0.0.1:$PORT/")
expect_text "$dom" "Nessuna chiamata in corso" "riuscita" "Ultime chiamate" "KVT.LOG"
grep -qE 'Attivi [1-9][0-9]*, cancellati' <<< "$dom" || fail "the base is empty on the page: $(grep -o 'Attivi[^<]*' <<< "$dom")"
dom=$(browser --dump-dom "http://127.0.0.1:$PORT/messages")
expect_text "$dom" "<a href=\"/messages/" "<th>Titolo</th>"
echo "browser_test: after the call: the call listed as done, the base and the messages"

mkdir -p "$(dirname "$SHOT")"
browser --hide-scrollbars --window-size=1000,1640 --screenshot="$SHOT" "http://127.0.0.1:$PORT/" > /dev/null
[ -s "$SHOT" ] || fail "no screenshot"
echo "browser_test: screenshot in $SHOT"
tmux -L "$SOCK" send-keys -t 0 Escape
