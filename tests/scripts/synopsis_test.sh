#!/bin/sh
# The synopsis lines of --help are the synopses of the README and of the
# man pages: each is a line of the README as it is, and the SYNOPSIS of a
# man page, as man prints it, holds the same lines (its placeholders
# "name", "database" and "input" stand for "NAME", "<database file>" and
# "<input file>").
#   synopsis_test.sh <README.md> <man dir> <tabspill> <tabfill>
# Exit 77 (skipped) where man is not installed.
set -u
readme=$1 dir=$2
shift 2
command -v man >/dev/null 2>&1 || { echo "man is not installed"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tabsynopsis.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail=0
for prog in "$@"; do
  name=$(basename "$prog")
  # The lines of --help up to the first that is neither the usage line nor
  # a synopsis line under it, without the "usage: " or the indent.
  "$prog" --help | awk 'NR == 1 || /^       [a-z]/ { sub(/^(usage:)? +/, ""); print; next } { exit }' \
    >"$tmp/help"
  while IFS= read -r line; do
    grep -qxF "$line" "$readme" || grep -qxF "    $line" "$readme" || {
      echo "$readme: no synopsis line \"$line\" of $name --help"
      fail=1
    }
  done <"$tmp/help"
  sed 's/NAME/name/g; s/<database file>/database/g; s/<input file>/input/g' "$tmp/help" >"$tmp/help.man"
  MANWIDTH=200 man -l "$dir/$name.1" 2>/dev/null |
    awk '/^SYNOPSIS/ { on = 1; next } on && /^[A-Z]/ { exit } on && NF { sub(/^ +/, ""); print }' \
      >"$tmp/man"
  if ! cmp -s "$tmp/help.man" "$tmp/man"; then
    echo "$dir/$name.1: the SYNOPSIS is not the synopsis of $name --help:"
    diff "$tmp/help.man" "$tmp/man"
    fail=1
  fi
done
exit $fail
