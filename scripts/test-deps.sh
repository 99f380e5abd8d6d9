#!/bin/sh
# Makes sure the test dependencies are installed. As root with apt-get the
# missing Debian packages are installed; otherwise one line names them.
set -e
sh "$(dirname "$0")/build-deps.sh"
missing=""
need() { # need <debian package> <file that shows it is installed>
  [ -e "$2" ] || missing="$missing $1"
}
need libgtest-dev /usr/include/gtest/gtest.h
# The man page lint, and the package test: cpack's Debian dependencies,
# dpkg -x and man -l.
need mandoc /usr/bin/mandoc
need man-db /usr/bin/man
need dpkg-dev /usr/bin/dpkg-shlibdeps
need file /usr/bin/file
need lintian /usr/bin/lintian

[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing test dependencies:$missing"
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  exit 0
fi
echo "missing test dependencies; install the Debian packages:$missing" >&2
exit 1
