#!/bin/sh
# cli_test.sh KVT: --version and --help print and exit 0 without a terminal;
# an unknown argument is refused with status 2 and the usage on stderr.
kvt=$1
# KVT_RUN: the emulator of a cross build, if any.
run=${KVT_RUN:-}
fail() { echo "FAIL: $*"; exit 1; }
out=$($run "$kvt" --version </dev/null) || fail "--version exit status $?"
echo "$out" | grep -Eq '^kvt [0-9]+\.[0-9]+' || fail "--version printed '$out'"
out=$($run "$kvt" --help </dev/null) || fail "--help exit status $?"
echo "$out" | grep -q '^Usage: kvt' || fail "--help printed '$out'"
echo "$out" | grep -q 'kvt.cnf(5)' || fail "--help does not point to the man pages"
err=$($run "$kvt" --frobnicate </dev/null 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] || fail "unknown argument exit status $status"
echo "$err" | grep -q "unknown argument '--frobnicate'" || fail "unknown argument said '$err'"
out=$($run "$kvt" --version --help </dev/null 2>/dev/null); status=$?
[ "$status" -eq 2 ] || fail "two arguments exit status $status"
echo "ok"
