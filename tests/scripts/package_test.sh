#!/bin/sh
# Builds the Debian package of a build tree, unpacks it into a temporary
# root with dpkg -x, and runs what it installed: both programs on the
# example database (tabfill also on its JSON, through the JSON parser
# module), and man -l on both pages; checks the changelog and
# the copyright file against the version and LICENSE, and runs lintian
# on the package (that part says so and passes where lintian is missing).
#   package_test.sh <build dir> <version> <make_example> <source dir>
# Exit 77 (skipped) where the Debian tools or man are not installed.
set -eu
build=$1 version=$2 make_example=$3 src=$4
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps file gzip man objdump; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tabpkg.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
set -- "$tmp"/out/*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "expected one package, found: $*"
deb=$1

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = tabtools ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libc6*) ;; *) fail "Depends lacks libc6: '$depends'" ;; esac
# The JSON parser module links simdjson.
case $depends in *libsimdjson*) ;; *) fail "Depends lacks libsimdjson: '$depends'" ;; esac
dpkg-deb -f "$deb" Description | grep -q tabspill || fail "description"

root=$tmp/root
dpkg -x "$deb" "$root"
for f in usr/bin/tabspill usr/bin/tabfill; do
  [ -x "$root/$f" ] || fail "$f is not installed as a program"
done
# tabfill's JSON parser module, in the package's private library folder.
module=$(cd "$root" && find usr/lib -name libtabjson.so)
case $module in usr/lib/*/tabtools/libtabjson.so) ;;
  *) fail "the JSON parser module is not installed in a private library folder: '$module'" ;; esac
# Depends names the package of every shared library the programs load.
for lib in $(objdump -p "$root/usr/bin/tabspill" "$root/usr/bin/tabfill" "$root/$module" |
  awk '$1 == "NEEDED" { print $2 }' | sort -u); do
  owners=$(dpkg -S "*/$lib" 2>/dev/null || true)
  pkg=$({ echo "$owners" | grep ":$(dpkg --print-architecture): " || true; echo "$owners"; } | sed -n '1s/[:,].*//p')
  [ -n "$pkg" ] || fail "no package holds $lib"
  case ", $depends" in *", $pkg "* | *", $pkg,"* | *", $pkg") ;; *) fail "Depends lacks $pkg ($lib): '$depends'" ;; esac
done
doc=usr/share/doc/tabtools
for f in usr/share/man/man1/tabspill.1.gz usr/share/man/man1/tabfill.1.gz \
  usr/share/bash-completion/completions/tabspill usr/share/bash-completion/completions/tabfill \
  $doc/README.md $doc/copyright $doc/changelog.gz $doc/examples/tabtext.py $doc/examples/phones.db; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done

# The changelog's latest entry is of this version; the copyright file
# grants what LICENSE grants, to its holder.
gzip -dc "$root/$doc/changelog.gz" >"$tmp/changelog"
[ "$(sed -n '1s/^tabtools (\([^)]*\)) .*/\1/p' "$tmp/changelog")" = "$version" ] ||
  fail "the latest changelog entry is not of version $version: $(sed -n 1p "$tmp/changelog")"
copyright=$root/$doc/copyright
[ "$(sed -n 1p "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format"
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
grep -qx "Copyright: $holder" "$copyright" || fail "copyright does not name '$holder'"
sed -n '/^License: Expat$/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$tmp/grant"
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | cmp -s - "$tmp/grant" ||
  fail "the License field of copyright is not the grant of LICENSE"

# The installed programs work, alone and together.
bin=$root/usr/bin
[ "$("$bin/tabspill" --version)" = "tabspill $version" ] || fail "tabspill --version"
[ "$("$bin/tabfill" --version)" = "tabfill $version" ] || fail "tabfill --version"
"$bin/tabfill" --help | grep -q '^usage: tabfill ' || fail "tabfill --help"
# The installed example database is the one the builder makes.
"$make_example" "$tmp/made.db"
cmp -s "$tmp/made.db" "$root/$doc/examples/phones.db" || fail "examples/phones.db differs"
cp "$root/$doc/examples/phones.db" "$tmp/phones.db"
"$bin/tabspill" -q "$tmp/phones.db" >"$tmp/before.txt"
sed 's/555-0199/555-0100/' "$tmp/before.txt" >"$tmp/edited.txt"
"$bin/tabfill" "$tmp/phones.db" "$tmp/edited.txt"
[ -f "$tmp/phones.bak" ] || fail "no backup after tabfill"
"$bin/tabspill" -q "$tmp/phones.db" >"$tmp/after.txt"
cmp -s "$tmp/edited.txt" "$tmp/after.txt" || fail "the loaded database does not dump as the text loaded"
# The installed tabfill finds its JSON parser module.
"$bin/tabspill" -q --json "$tmp/phones.db" >"$tmp/phones.json"
sed 's/555-0100/555-0111/' "$tmp/phones.json" >"$tmp/edited.json"
"$bin/tabfill" --json "$tmp/phones.db" "$tmp/edited.json" || fail "tabfill --json"
"$bin/tabspill" -q --json "$tmp/phones.db" >"$tmp/after.json"
cmp -s "$tmp/edited.json" "$tmp/after.json" || fail "the JSON loaded does not dump as itself"

# The installed man pages read.
for name in tabspill tabfill; do
  page=$root/usr/share/man/man1/$name.1.gz
  MANWIDTH=80 man -l "$page" >"$tmp/$name.txt" 2>"$tmp/$name.err" || fail "man -l $page"
  [ ! -s "$tmp/$name.err" ] || { cat "$tmp/$name.err"; fail "man -l $page printed warnings"; }
  grep -q "^NAME" "$tmp/$name.txt" && grep -q "$name" "$tmp/$name.txt" || fail "man -l $page output"
done
sh "$src/packaging/lint_package.sh" "$deb" || fail "lintian found errors"
echo "package $(basename "$deb") installs and runs"
