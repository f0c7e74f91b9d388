#!/bin/sh
# run-packaged.sh DEB [EMULATOR...]: the programs as packaged start (kvt
# --version, kvt-tncsim --print-profile), through the emulator for a
# package of another architecture.
set -eu
deb=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
dpkg-deb -x "$deb" "$dir"
"$@" "$dir/usr/bin/kvt" --version
"$@" "$dir/usr/bin/kvt-tncsim" --print-profile --kind fbb >/dev/null
echo "$(basename "$deb"): the packaged programs run"
