#!/bin/sh
# Makes sure clang 14 and its sanitizer and fuzzer runtimes are installed
# for the fuzz build. As root with apt-get the missing Debian packages are
# installed; otherwise one line names them.
set -e
sh "$(dirname "$0")/build-deps.sh"
missing=""
command -v clang++-14 >/dev/null 2>&1 || missing="$missing clang-14"
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  missing="$missing libclang-rt-14-dev"

[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing fuzzing dependencies:$missing"
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  exit 0
fi
echo "missing fuzzing dependencies; install the Debian packages:$missing" >&2
exit 1
