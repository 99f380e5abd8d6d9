#!/bin/sh
# The demo: make the example database with the project's own builder, dump
# it with tabspill, change the text with sed (edit a phone number, add a
# record), load it back with tabfill and show how the second dump differs.
# Usage: demo.sh <build dir>
set -e
bin=${1:-build/release}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tabdemo.XXXXXX")
trap 'rm -rf "$dir"' EXIT

"$bin/examples/make_example" "$dir/phones.db"
echo "== tabspill phones.db"
echo "   (the warning about application-specific records is expected: the"
echo "   example holds one such record, which tabfill carries over unchanged)"
"$bin/dumper/tabspill" "$dir/phones.db" | tee "$dir/before.txt"
if [ ! -s "$dir/before.txt" ]; then
  echo "tabspill printed nothing: no round trip to show" >&2
  exit 1
fi

echo "== sed: new phone for Grace Hopper, one more record"
sed -e 's/555-0199/555-0100/' \
    -e '$a\
"Alan Turing","Bletchley Park","+44 1908 640404","Work;Friends",1015,19120623,0,1,0,1,"Runs to meetings."' \
    "$dir/before.txt" > "$dir/edited.txt"

echo "== tabfill phones.db edited.txt"
"$bin/loader/tabfill" "$dir/phones.db" "$dir/edited.txt"
ls "$dir" | grep '^phones\.' | sed 's/^/   /'

echo "== tabspill phones.db, compared with the first dump"
"$bin/dumper/tabspill" -q "$dir/phones.db" > "$dir/after.txt"
diff "$dir/before.txt" "$dir/after.txt" || true
