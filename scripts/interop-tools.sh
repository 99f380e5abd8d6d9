#!/bin/sh
# Installs the programs that the round-trip tests pass dumps through
# (tests/scripts/tool_roundtrip_test.py): jq, Miller, csvkit, sqlite3,
# pandas for Debian's own python3, LibreOffice Calc without its desktop
# parts, and DuckDB from the npm package @duckdb/node-api, whose engine
# ships inside the package.
#
#   interop-tools.sh            install what is missing
#   interop-tools.sh --folder   print the folder the npm package goes to
#
# As root with apt-get, the missing Debian packages are installed (with no
# recommended ones) and the npm package is installed into
# $TAB_TOOLS_DIR/node_modules (default ~/.cache/tabtools, outside the
# source tree); otherwise one line names what is missing. It never fails:
# a tool that cannot be had (a registry out of reach, a download that
# takes too long) leaves its test skipped. Each download has a time limit,
# so that the script ends within a few minutes; an install itself is never
# cut short, so dpkg is not left half done.
set -u
duckdb_package=@duckdb/node-api@1.5.6-r.1
folder=${TAB_TOOLS_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tabtools}
if [ "${1:-}" = --folder ]; then
  echo "$folder"
  exit 0
fi

missing=""
need() { # need <debian package> <command that succeeds once it is installed>
  sh -c "$2" >/dev/null 2>&1 || missing="$missing $1"
}
need jq 'command -v jq'
need miller 'command -v mlr'
need csvkit 'command -v in2csv'
need sqlite3 'command -v sqlite3'
need python3-pandas '/usr/bin/python3 -c "import pandas"'
# The headless build of Calc: the smallest that converts CSV and xlsx.
need libreoffice-calc-nogui 'command -v soffice && [ -e /usr/lib/libreoffice/program/libsclo.so ]'
duckdb_missing=""
grep -qs "\"version\": \"${duckdb_package##*@}\"" \
  "$folder/node_modules/@duckdb/node-api/package.json" || duckdb_missing=$duckdb_package

[ -z "$missing$duckdb_missing" ] && exit 0
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  [ -n "$missing" ] && echo "tool tests skipped; install the Debian packages:$missing"
  [ -n "$duckdb_missing" ] &&
    echo "tool tests skipped; install DuckDB: npm install --prefix $folder $duckdb_package"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
apt_quick="-o Acquire::http::Timeout=30 -o Acquire::Retries=2"
# apt_install <package>...: downloads within 6 minutes, then installs from
# what was downloaded.
apt_install() {
  # shellcheck disable=SC2086
  if timeout 360 apt-get install -y -qq --no-install-recommends --download-only $apt_quick "$@" \
    >/dev/null; then
    apt-get install -y -qq --no-install-recommends --no-download "$@" >/dev/null ||
      echo "warning: could not install:$*"
  else
    echo "warning: could not download:$* (their tests are skipped)"
  fi
}
if [ -n "$missing" ]; then
  echo "installing the tools of the round-trip tests:$missing"
  # shellcheck disable=SC2086
  if timeout 180 apt-get update -qq $apt_quick >/dev/null; then
    # LibreOffice apart, by far the largest: when it cannot be had in time
    # the others still are.
    small=""
    for p in $missing; do
      [ "$p" = libreoffice-calc-nogui ] || small="$small $p"
    done
    # shellcheck disable=SC2086
    [ -n "$small" ] && apt_install $small
    case $missing in *libreoffice-calc-nogui*) apt_install libreoffice-calc-nogui ;; esac
  else
    echo "warning: apt-get update failed; not installed:$missing (their tests are skipped)"
  fi
fi
if [ -n "$duckdb_missing" ]; then
  if command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1; then
    echo "installing $duckdb_package into $folder"
    # Into a folder of its own first, so that a download cut short leaves
    # no half package where the tests look.
    staging=$folder/staging
    rm -rf "$staging" && mkdir -p "$staging"
    if timeout 300 npm install --prefix "$staging" --no-save --no-package-lock --no-audit \
      --no-fund --loglevel=error --fetch-timeout=60000 --fetch-retries=2 "$duckdb_package" \
      >/dev/null; then
      rm -rf "$folder/node_modules" && mv "$staging/node_modules" "$folder/node_modules"
    else
      echo "warning: could not install $duckdb_package (its tests are skipped)"
    fi
    rm -rf "$staging"
  else
    echo "warning: node and npm are needed for DuckDB (its tests are skipped)"
  fi
fi
exit 0
