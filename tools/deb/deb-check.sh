#!/bin/sh
# deb-check.sh DEBDIR BUILD: the package as a user gets it. lintian on the
# .deb; then, as root, dpkg -i (apt-get brings its dependencies), the
# installed kvt --version, man -l of the installed pages, the kvt user and
# /var/lib/kvt, and one demo call from the installed example directory
# against the installed kvt-tncsim under the e2e harness of BUILD.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DEBDIR=$1 BUILD=$2
arch=$(dpkg --print-architecture)
deb=$(ls -t "$DEBDIR"/kvt_*_"$arch".deb | head -1)
echo "== lintian $deb"
"$ROOT/tools/deb/lint.sh" "$deb"
if [ "$(id -u)" -ne 0 ]; then
  echo "== not root: dpkg -i and the installed checks are skipped (run make deb-check as root)"
  exit 0
fi
echo "== dpkg -i $deb"
dpkg -i "$deb" || DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq
dpkg-query -W -f='${Status}\n' kvt | grep -q "install ok installed"
echo "== installed kvt --version"
/usr/bin/kvt --version
echo "== man -l of the installed pages"
for page in /usr/share/man/man1/kvt.1.gz /usr/share/man/man5/kvt.cnf.5.gz /usr/share/man/man1/kvt-tncsim.1.gz; do
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$page: $out"; exit 1; }
  MANWIDTH=80 man -l "$page" 2>/dev/null | head -3
done
echo "== the kvt user, its groups and home"
id kvt
id -nG kvt | tr ' ' '\n' | grep -qx dialout
[ "$(stat -c %U /var/lib/kvt)" = kvt ]
[ -f /lib/systemd/system/kvt@.service ]
echo "== a demo call from the installed example"
KVT_E2E_INSTALLED=1 "$BUILD/tools/e2e/e2e_tests" --gtest_filter='InstalledExample.*'
echo "== deb-check passed"
