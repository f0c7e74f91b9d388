#!/bin/sh
# wrapper_test.sh WRAPPER: the service wrapper runs its program in tmux in
# the current directory, hands it $NOTIFY_SOCKET and $WATCHDOG_USEC (also
# with a quote in them), and ends with the program's own exit status.
wrapper=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is missing: not checked"; exit 77; }
dir=$(mktemp -d)
name="kvt-wrapper-test-$$"
trap 'tmux -L "$name" kill-server 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cat > "$dir/fake kvt" <<'EOS'
#!/bin/sh
printf '%s|%s|%s\n' "$NOTIFY_SOCKET" "$WATCHDOG_USEC" "$(pwd)" > seen
exit "$(cat status)"
EOS
chmod +x "$dir/fake kvt"
for status in 0 1 3; do
  echo "$status" > "$dir/status"
  rm -f "$dir/seen"
  (cd "$dir" && NOTIFY_SOCKET="/run/it's/notify" WATCHDOG_USEC=60000000 sh "$wrapper" "$dir/fake kvt" "$name")
  got=$?
  [ "$got" -eq "$status" ] || fail "exit status $got, the program's was $status"
  [ "$(cat "$dir/seen")" = "/run/it's/notify|60000000|$dir" ] || fail "the program saw '$(cat "$dir/seen")'"
done
# Outside systemd nothing is handed on.
echo 0 > "$dir/status"
(cd "$dir" && env -u NOTIFY_SOCKET -u WATCHDOG_USEC sh "$wrapper" "$dir/fake kvt" "$name") || fail "plain run"
[ "$(cat "$dir/seen")" = "||$dir" ] || fail "plain run saw '$(cat "$dir/seen")'"
[ ! -e "$dir/kvt.exit" ] || fail "kvt.exit left behind"
echo "ok"
