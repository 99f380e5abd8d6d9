#!/bin/sh
# Runs the code blocks of the README's Cookbook section as written, in
# order, in one directory that holds the example database, with the
# programs installed from the build tree on PATH and the installed Python
# recipe on PYTHONPATH.
#   cookbook_test.sh <README.md> <build dir> <make_example>
# Blocks that use pandas are skipped where pandas is not installed, and
# the test then ends as skipped (77) once every other block has passed;
# the whole test is skipped without python3.
set -eu
readme=$1 build=$2 make_example=$3
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tabcookbook.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
PATH=$tmp/prefix/bin:$PATH
PYTHONPATH=$tmp/prefix/share/doc/tabtools/examples
export PATH PYTHONPATH

mkdir "$tmp/blocks" "$tmp/work"
awk -v dir="$tmp/blocks" '
  /^## / { cookbook = ($0 == "## Cookbook"); next }
  cookbook && /^```sh$/ { n++; file = sprintf("%s/%02d.sh", dir, n); next }
  cookbook && /^```python$/ { n++; file = sprintf("%s/%02d.py", dir, n); next }
  file != "" && /^```$/ { close(file); file = ""; next }
  file != "" { print > file }
' "$readme"
[ -n "$(ls "$tmp/blocks")" ] || { echo "no sh or python block in the Cookbook of $readme"; exit 1; }

cd "$tmp/work"
"$make_example" phones.db
skipped=0
for block in "$tmp"/blocks/*; do
  echo "== $(basename "$block")"
  sed 's/^/   /' "$block"
  case $block in
    *.sh) sh -e "$block" || { echo "FAIL: this block exited $?"; exit 1; } ;;
    *.py)
      if grep -q '^import pandas' "$block" && ! python3 -c 'import pandas' 2>/dev/null; then
        echo "   (skipped: pandas is not installed)"
        skipped=$((skipped + 1))
        continue
      fi
      python3 "$block" || { echo "FAIL: this block exited $?"; exit 1; }
      ;;
  esac
done
# The database is still one that dumps.
tabspill -q phones.db >/dev/null
if [ "$skipped" -gt 0 ]; then
  echo "$skipped block(s) skipped: pandas is not installed"
  exit 77
fi
