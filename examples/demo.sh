#!/bin/sh
# The demo: make the example database with the project's own builder and
# dump it with tabspill.  Usage: demo.sh <build dir>
set -e
bin=${1:-build/release}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tabdemo.XXXXXX")
trap 'rm -rf "$dir"' EXIT

"$bin/examples/make_example" "$dir/phones.db"
echo "== tabspill phones.db"
"$bin/dumper/tabspill" "$dir/phones.db"
