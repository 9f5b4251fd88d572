#!/bin/sh
# Checks every man page in a directory: groff reports no warning at the
# strictest level, and man-db renders the page to non-empty text.
set -u
dir=$1
command -v groff >/dev/null || { echo "groff is missing (scripts/install-deps)"; exit 1; }
command -v man >/dev/null || { echo "man is missing (scripts/install-deps)"; exit 1; }
fail=0
count=0
for page in "$dir"/*.1; do
  [ -e "$page" ] || { echo "no pages in $dir"; exit 1; }
  count=$((count + 1))
  warnings=$(groff -ww -z -man "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: groff warnings:"; echo "$warnings"; fail=1
  fi
  rendered=$(MANWIDTH=80 man -l "$page" 2>"${TMPDIR:-/tmp}/check_man.$$")
  status=$?
  errors=$(cat "${TMPDIR:-/tmp}/check_man.$$"); rm -f "${TMPDIR:-/tmp}/check_man.$$"
  if [ $status -ne 0 ] || [ -z "$rendered" ] || [ -n "$errors" ]; then
    echo "$page: man -l failed (status $status): $errors"; fail=1
  fi
done
[ $fail -eq 0 ] && echo "$count pages render cleanly"
exit $fail
