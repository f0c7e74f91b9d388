#!/bin/sh
# lint.sh DEB...: lintian on the packages; an error or a warning fails.
# An override would go to debian/kvt.lintian-overrides with its reason; none
# is needed today.
lintian --fail-on error,warning --info "$@"
