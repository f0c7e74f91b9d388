#!/bin/sh
# build-deb.sh OUTDIR [ARCH]: builds the binary package kvt_VERSION_ARCH.deb
# into OUTDIR the Debian way (dpkg-buildpackage with debhelper), from a copy
# of the source tree, so the tree stays clean. ARCH (default: this
# machine's) other than the build machine's is a cross build with Debian's
# cross toolchain (crossbuild-essential-ARCH and the ARCH libraries).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$1
ARCH=${2:-$(dpkg --print-architecture)}
case $OUT in /*) ;; *) OUT="$ROOT/$OUT" ;; esac
SRC="$OUT/src-$ARCH/kvt"
rm -rf "$OUT/src-$ARCH"
mkdir -p "$SRC"
# The tracked files and any new ones not yet committed, without build trees.
(cd "$ROOT" && { git ls-files; git ls-files --others --exclude-standard; } | sort -u |
  while IFS= read -r f; do [ -e "$f" ] && printf '%s\n' "$f"; done | tar -cf - -T -) | tar -xf - -C "$SRC"
# A cross build says so (the cross profile; no tests, which it cannot run).
cross="" opts="parallel=${JOBS:-$(nproc)}"
if [ "$ARCH" != "$(dpkg --print-architecture)" ]; then
  cross="--host-arch=$ARCH -Pcross,nocheck"
  opts="$opts nocheck"
fi
(cd "$SRC" && DEB_BUILD_OPTIONS="$opts ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc $cross) > "$OUT/build-$ARCH.log" 2>&1 || {
  tail -40 "$OUT/build-$ARCH.log"; echo "build-deb: failed, see $OUT/build-$ARCH.log" >&2; exit 1; }
version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
deb="$OUT/kvt_${version}_$ARCH.deb"
mv "$OUT/src-$ARCH/kvt_${version}_$ARCH.deb" "$deb"
rm -rf "$OUT/src-$ARCH"
echo "$deb"
