#!/bin/sh
# Checks a Debian package with lintian: its errors fail, its warnings are
# printed. Where lintian is not installed it says so and passes.
#   lint_package.sh <package.deb>
set -eu
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed: $1 is not checked"
  exit 0
fi
lintian --fail-on error "$1"
echo "lintian: no errors in $(basename "$1")"
