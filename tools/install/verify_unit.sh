#!/bin/sh
# verify_unit.sh UNIT KVT WRAPPER MANDIR: systemd-analyze verify on the unit
# as it is installed, except that ExecStart names the programs of this build
# and the man pages are found in the source tree; a missing program, a bad
# setting or a missing man page is an error. Skipped (77) where
# systemd-analyze is missing.
unit=$1 kvt=$2 wrapper=$3 mandir=$4
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is missing (apt-get install systemd): not verified"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/man/man1" "$dir/man/man5"
cp "$mandir/kvt.1" "$dir/man/man1/"
cp "$mandir/kvt.cnf.5" "$dir/man/man5/"
cp "$wrapper" "$dir/kvt-in-tmux"
chmod +x "$dir/kvt-in-tmux"
grep -q '^ExecStart=[^ ]*/kvt-in-tmux [^ ]*/kvt kvt-%i$' "$unit" || { echo "FAIL: ExecStart"; exit 1; }
sed "s|^ExecStart=.*|ExecStart=$dir/kvt-in-tmux $kvt kvt-%i|" "$unit" > "$dir/kvt@.service"
out=$(MANPATH="$dir/man" systemd-analyze verify "$dir/kvt@.service" 2>&1)
status=$?
echo "$out"
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
  echo "FAIL: systemd-analyze verify"
  exit 1
fi
echo "ok"
