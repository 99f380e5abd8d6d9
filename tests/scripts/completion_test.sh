#!/bin/sh
# The bash completion of both programs: options after "-", file names
# where a name may come, nothing after the last name.
#   completion_test.sh <completion dir>
# Exit 77 (skipped) without bash.
set -eu
dir=$1
command -v bash >/dev/null 2>&1 || { echo "bash is not installed"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tabcompl.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
touch "$tmp/phones.db" "$tmp/phones.txt" "$tmp/other.db"

# Each case: the words of the command line, the last being the one under
# the cursor, then "=>" and the completions expected, sorted.
cd "$tmp"
bash -c '
  . "$1/tabspill"
  . "$1/tabfill"
  fail=0
  check() {
    local words=() expect=() w
    while [ "$1" != "=>" ]; do words+=("$1"); shift; done
    shift
    expect=("$@")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    "_${words[0]}"
    got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")
    want=$(printf "%s\n" "${expect[@]}" | sort | tr "\n" " ")
    if [ "$got" != "$want" ]; then
      echo "FAIL: ${words[*]}| gave [$got], expected [$want]"
      fail=1
    fi
  }
  check tabspill - "=>" -h -n -o -q -s -w --csv --bom --json --charset --fields --header --info --help --version
  check tabspill --v "=>" --version
  check tabspill --c "=>" --csv --charset
  check tabspill --csv --charset ISO-8859-15 "=>" ISO-8859-15
  check tabspill --json --charset CP850 ph "=>" phones.db phones.txt
  check tabspill --f "=>" --fields
  check tabspill --i "=>" --info
  check tabspill --info --json ph "=>" phones.db phones.txt
  check tabspill -q --fields ph "=>" phones.db phones.txt
  check tabspill -q ph "=>" phones.db phones.txt
  check tabspill o "=>" other.db
  check tabspill phones.db "" "=>"
  check tabspill phones.db - "=>"
  check tabspill -q -- ph "=>" phones.db phones.txt
  check tabspill -- - "=>"
  check tabspill -- phones.db "" "=>"
  check tabfill - "=>" -a -h -n -q --check --csv --json --charset --skip-unknown --help --version
  check tabfill --h "=>" --help
  check tabfill --s "=>" --skip-unknown
  check tabfill --c "=>" --check --csv --charset
  check tabfill --check phones.db ph "=>" phones.db phones.txt
  check tabfill --csv --charset CP850 "=>" CP850
  check tabfill --csv --charset CP850 phones.db ph "=>" phones.db phones.txt
  check tabfill phones.db --charset CP850 phones.txt "" "=>"
  check tabfill o "=>" other.db
  check tabfill -a phones.db ph "=>" phones.db phones.txt
  check tabfill phones.db -n phones.txt "" "=>"
  check tabfill -- --c "=>"
  check tabfill -a -- phones.db ph "=>" phones.db phones.txt
  check tabfill -- phones.db --charset "" "=>"
  exit $fail
' sh "$dir"
