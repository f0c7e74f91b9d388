#!/bin/sh
# check_man_page.sh GROFF PAGE: the page formats without a single warning.
groff=$1 page=$2
out=$(LC_ALL=C.UTF-8 "$groff" -man -ww -z -Tutf8 "$page" 2>&1)
if [ -n "$out" ]; then
  echo "$page:"; echo "$out"; exit 1
fi
echo "$page: no warnings"
