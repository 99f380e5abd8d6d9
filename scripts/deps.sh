#!/bin/sh
# Makes sure the Debian packages a purpose needs are installed:
#
#   sh scripts/deps.sh <purpose>...     build, test, fuzz or bench
#
#   build  a C++20 compiler, CMake, make and simdjson (tabfill's JSON Lines
#          reader): make release, make demo, make package
#   test   the build's, GoogleTest, and for the man page lint and the package
#          test mandoc, man, cpack's dependency finder, file and lintian:
#          make check
#   fuzz   the build's, clang 14 and its sanitizer and fuzzer runtimes:
#          make fuzz
#   bench  the build's, and where they can be had Google Benchmark and perf
#          (without them the micro-benchmarks and the profiles are left
#          out): make bench
#
# As root with apt-get the missing packages are installed, after
# apt-get update; otherwise one line names them, and the script fails when
# a package that is not optional is missing.
set -e

needed="" # missing packages the purposes cannot do without
wanted="" # missing optional ones

# have <command>, or have <file> (a name with a slash, a pattern allowed)
have() {
  case $1 in
  */*)
    for f in $1; do [ -e "$f" ] && return 0; done
    return 1
    ;;
  *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}
# need <debian package> <what shows it is installed>; want: the same, optional
need() { have "$2" || needed=$(add "$needed" "$1"); }
want() { have "$2" || wanted=$(add "$wanted" "$1"); }
add() { # add <list> <package>: the list with the package, once
  case " $1 " in
  *" $2 "*) echo "$1" ;;
  *) echo "${1:+$1 }$2" ;;
  esac
}

deps_build() {
  need cmake cmake
  need g++ g++
  need make make
  need libsimdjson-dev /usr/include/simdjson.h
}

deps_test() {
  deps_build
  need libgtest-dev /usr/include/gtest/gtest.h
  need mandoc mandoc
  need man-db man
  need dpkg-dev dpkg-shlibdeps
  need file file
  need lintian lintian
}

deps_fuzz() {
  deps_build
  need clang-14 clang++-14
  need libclang-rt-14-dev '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
}

deps_bench() {
  deps_build
  want libbenchmark-dev /usr/include/benchmark/benchmark.h
  want linux-perf perf
}

[ $# -gt 0 ] || {
  echo "usage: sh scripts/deps.sh build|test|fuzz|bench..." >&2
  exit 2
}
for purpose in "$@"; do
  case $purpose in
  build | test | fuzz | bench) "deps_$purpose" ;;
  *)
    echo "usage: sh scripts/deps.sh build|test|fuzz|bench..." >&2
    exit 2
    ;;
  esac
done
label=$(echo "$*" | sed 's/ / and /g')

[ -z "$needed$wanted" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing $label dependencies: $needed${needed:+${wanted:+ }}$wanted"
  apt-get update -qq || true
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  [ -z "$needed" ] || apt-get install -y -qq $needed
  # shellcheck disable=SC2086
  [ -z "$wanted" ] || apt-get install -y -qq $wanted ||
    echo "optional $label dependencies not installed: $wanted" >&2
  exit 0
fi
if [ -n "$needed" ]; then
  echo "missing $label dependencies; install the Debian packages: $needed" >&2
  exit 1
fi
echo "optional $label dependencies not installed: $wanted" >&2
