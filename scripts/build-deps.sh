#!/bin/sh
# Makes sure what the build of the programs needs is installed: a C++20
# compiler, CMake and simdjson (the JSON Lines reader of tabfill). As root
# with apt-get the missing Debian packages are installed; otherwise one line
# names them.
set -e
missing=""
need() { # need <debian package> <file that shows it is installed>
  [ -e "$2" ] || missing="$missing $1"
}
need cmake /usr/bin/cmake
need g++ /usr/bin/g++
need libsimdjson-dev /usr/include/simdjson.h

[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing build dependencies:$missing"
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  exit 0
fi
echo "missing build dependencies; install the Debian packages:$missing" >&2
exit 1
