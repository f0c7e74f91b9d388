#!/bin/sh
# staged_install_test.sh BUILD PREFIX UNITDIR SOURCE: cmake --install into a
# DESTDIR puts each file in its FHS place under the prefix, the unit naming
# the installed programs, and every example directory under the docs.
build=$1 prefix=$2 unitdir=$3 source=$4
# KVT_RUN: the emulator of a cross build, if any.
run=${KVT_RUN:-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*"; find "$stage" | sort; exit 1; }
DESTDIR="$stage" cmake --install "$build" >/dev/null || fail "cmake --install"
root="$stage$prefix"
for f in bin/kvt bin/kvt-tncsim libexec/kvt/kvt-in-tmux; do
  [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in share/man/man1/kvt.1 share/man/man1/kvt-tncsim.1 share/man/man5/kvt.cnf.5; do
  [ -f "$root/$f" ] || fail "$f missing"
done
unit="$stage$unitdir/kvt@.service"
[ -f "$unit" ] || fail "the unit is not in $unitdir"
grep -qx "ExecStart=$prefix/libexec/kvt/kvt-in-tmux $prefix/bin/kvt kvt-%i" "$unit" || fail "$(grep ExecStart= "$unit")"
grep -qx 'WorkingDirectory=/var/lib/kvt/%i' "$unit" || fail "WorkingDirectory"
if [ -d "$source/examples" ]; then
  for d in "$source"/examples/*/; do
    n=$(basename "$d")
    [ -d "$root/share/doc/kvt/examples/$n" ] || fail "example $n missing"
  done
fi
$run "$root/bin/kvt-tncsim" --print-profile --kind fbb >/dev/null || fail "kvt-tncsim does not run"
$run "$root/bin/kvt" --version >/dev/null || fail "kvt --version"
echo "ok"
