#!/bin/sh
# Runs the code blocks of the README's sections "Spreadsheets and JSON" and
# "Cookbook" as written, in order, in one directory that holds the example
# database, with the programs installed from the build tree on PATH and the
# installed Python recipe on PYTHONPATH.
#   cookbook_test.sh <README.md> <build dir> <make_example>
# A block that needs a program that is missing is skipped, and counted:
# a Python block that imports pandas runs with Debian's /usr/bin/python3
# (the python3 on PATH may be another interpreter, without Debian's
# pandas) and is skipped where that has no pandas; a shell block that
# calls one of the tools named in TOOLS below is skipped where that tool
# is not installed. Calc (soffice) runs with a profile of its own, in the
# test's directory. Without DuckDB's command line, "duckdb -c SQL" is run
# by the npm package @duckdb/node-api where scripts/interop-tools.sh has
# installed it. The whole test is skipped (77) without python3.
set -eu
readme=$1 build=$2 make_example=$3
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed"; exit 77; }
TOOLS="csvcut duckdb jq soffice mlr sqlite3"
DEBIAN_PYTHON=/usr/bin/python3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tabcookbook.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
mkdir "$tmp/bin"
if soffice=$(command -v soffice); then
  printf '#!/bin/sh\nexec %s -env:UserInstallation=file://%s/calc-profile "$@"\n' \
    "$soffice" "$tmp" >"$tmp/bin/soffice"
  chmod +x "$tmp/bin/soffice"
fi
modules=$(sh "$(dirname "$readme")/scripts/interop-tools.sh" --folder)/node_modules
if ! command -v duckdb >/dev/null 2>&1 && command -v node >/dev/null 2>&1 &&
  [ -d "$modules/@duckdb/node-api" ]; then
  cat >"$tmp/bin/duckdb.js" <<'END'
// duckdb -c SQL: runs SQL in an in-memory database and prints the rows.
const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  if (process.argv[2] !== '-c' || process.argv.length !== 4) throw new Error('usage: duckdb -c SQL');
  const db = await DuckDBInstance.create(':memory:');
  const reader = await (await db.connect()).runAndReadAll(process.argv[3]);
  console.log(reader.columnNames().join('\t'));
  for (const row of reader.getRowsJson()) console.log(row.join('\t'));
})().catch((e) => { console.error(e.message); process.exit(1); });
END
  printf '#!/bin/sh\nNODE_PATH=%s exec node %s/duckdb.js "$@"\n' "$modules" "$tmp/bin" >"$tmp/bin/duckdb"
  chmod +x "$tmp/bin/duckdb"
fi
PATH=$tmp/prefix/bin:$tmp/bin:$PATH
PYTHONPATH=$tmp/prefix/share/doc/tabtools/examples
export PATH PYTHONPATH

mkdir "$tmp/blocks" "$tmp/work"
awk -v dir="$tmp/blocks" '
  /^## / { run = ($0 == "## Spreadsheets and JSON" || $0 == "## Cookbook"); next }
  run && /^```sh$/ { n++; file = sprintf("%s/%02d.sh", dir, n); next }
  run && /^```python$/ { n++; file = sprintf("%s/%02d.py", dir, n); next }
  file != "" && /^```$/ { close(file); file = ""; next }
  file != "" { print > file }
' "$readme"
[ -n "$(ls "$tmp/blocks")" ] || { echo "no sh or python block in the sections of $readme"; exit 1; }

# Why the block $1 cannot run here, or nothing when it can.
missing() {
  case $1 in
    *.py)
      if grep -q '^import pandas' "$1" && ! "$DEBIAN_PYTHON" -c 'import pandas' 2>/dev/null; then
        echo "pandas is not installed for $DEBIAN_PYTHON"
      fi
      ;;
    *.sh)
      for tool in $TOOLS; do
        if grep -Eq "(^|[|;&(] *)$tool( |\$)" "$1" && ! command -v "$tool" >/dev/null 2>&1; then
          echo "$tool is not installed"
          return
        fi
      done
      ;;
  esac
}

cd "$tmp/work"
"$make_example" phones.db
ran=0 skipped=0 reasons=""
for block in "$tmp"/blocks/*; do
  echo "== $(basename "$block")"
  sed 's/^/   /' "$block"
  reason=$(missing "$block")
  if [ -n "$reason" ]; then
    echo "   (skipped: $reason)"
    skipped=$((skipped + 1))
    reasons="$reasons
  $(basename "$block"): $reason"
    continue
  fi
  case $block in
    *.sh) sh -e "$block" || { echo "FAIL: this block exited $?"; exit 1; } ;;
    *.py)
      python=python3
      grep -q '^import pandas' "$block" && python=$DEBIAN_PYTHON
      "$python" "$block" || { echo "FAIL: this block exited $?"; exit 1; }
      ;;
  esac
  ran=$((ran + 1))
done
# The database is still one that dumps.
tabspill -q phones.db >/dev/null
echo "$ran blocks run, $skipped skipped$reasons"
