#!/bin/sh
# Lints the man pages and checks them against the built programs.
#   man_lint.sh <man dir> <version> <tabspill> <tabfill>
# Every linter that is installed must pass with no message at all: mandoc
# -Tlint and groff -man -ww. Exit 77 (skipped) when neither is installed.
set -u
dir=$1 version=$2
shift 2
fail=0
linted=0
for page in "$dir/tabspill.1" "$dir/tabfill.1"; do
  if command -v mandoc >/dev/null 2>&1; then
    linted=1
    out=$(mandoc -Tlint "$page" 2>&1) || fail=1
    [ -z "$out" ] || { printf '%s\n' "$out"; fail=1; }
  fi
  if command -v groff >/dev/null 2>&1; then
    linted=1
    out=$(groff -man -ww -z "$page" 2>&1) || fail=1
    [ -z "$out" ] || { printf '%s\n' "$out"; fail=1; }
  fi
done
[ "$linted" = 1 ] || { echo "neither mandoc nor groff is installed"; exit 77; }

for prog in "$@"; do
  name=$(basename "$prog")
  page=$dir/$name.1
  # The page tells the version of the programs it describes.
  if ! grep -q "^\.TH $(echo "$name" | tr a-z A-Z) 1 [0-9-]* \"tabtools $version\"" "$page"; then
    echo "$page: .TH does not name version $version"
    fail=1
  fi
  # Every option that --help lists has its entry in the page.
  for opt in $("$prog" --help | sed -n 's/^  \(-[-a-z]*\) .*/\1/p'); do
    roff=$(printf '%s' "$opt" | sed 's/-/\\\\-/g')
    if ! grep -q "^\.B $roff\$" "$page"; then
      echo "$page: no entry for option $opt of $name --help"
      fail=1
    fi
  done
  # The usage line in the diagnostics is the one the program prints, the
  # second line of its usage message.
  usage=$("$prog" -Z 2>&1 >/dev/null | sed -n 2p)
  if ! grep -qF ".B $(printf '%s' "$usage" | sed 's/-/\\-/g')" "$page"; then
    echo "$page: usage message \"$usage\" is not in the diagnostics"
    fail=1
  fi
done
exit $fail
