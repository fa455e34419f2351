#!/bin/sh
# Unpacks a built package into a throw-away root and runs its program from there, with the
# system's libraries (LD_LIBRARY_PATH as it is), as an installed copy would run. Checks what it
# carries: the files, the licence, the dependencies, the version, and the hardening of its
# programs.
#   check-package.sh tolvane_VERSION_ARCH.deb
set -eu
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

dpkg-deb --info "$deb" >/dev/null
dpkg -x "$deb" "$root"
program="$root/usr/bin/tolvane"
[ -x "$program" ] || { echo "check-package: no usr/bin/tolvane in $deb" >&2; exit 1; }

# Everything the desktop needs is where it looks for it.
for file in usr/bin/tolvane-window usr/share/applications/io.tolvane.Tolvane.desktop \
  usr/share/metainfo/io.tolvane.Tolvane.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/tolvane.svg \
  usr/share/icons/hicolor/48x48/apps/tolvane.png \
  usr/share/man/man1/tolvane.1.gz \
  usr/share/bash-completion/completions/tolvane \
  usr/share/zsh/vendor-completions/_tolvane \
  usr/share/doc/tolvane/examples/70-tolvane.rules \
  usr/share/doc/tolvane/README.md \
  usr/share/doc/tolvane/using-a-real-key.md \
  usr/share/doc/tolvane/copyright; do
  [ -f "$root/$file" ] || { echo "check-package: $file missing" >&2; exit 1; }
done
fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The udev rule is an example: nothing is put where udev reads rules.
[ ! -e "$root/usr/lib/udev" ] && [ ! -e "$root/lib/udev" ] && [ ! -e "$root/etc/udev" ] ||
  fail "a udev rule is installed live"

# The licence, in Debian's machine-readable form, and in the metainfo.
copyright="$root/usr/share/doc/tolvane/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not machine-readable"
grep -q '^License: BSD-2-Clause$' "$copyright" || fail "the copyright file names no BSD-2-Clause"
for part in "mbed TLS" hidapi "mingw-w64 runtime" winpthreads "GCC runtime"; do
  grep -q "$part" "$copyright" || fail "the copyright file does not list $part"
done
metainfo="$root/usr/share/metainfo/io.tolvane.Tolvane.metainfo.xml"
grep -q '<project_license>BSD-2-Clause</project_license>' "$metainfo" ||
  fail "the metainfo has no project_license"
grep -q '<metadata_license>CC0-1.0</metadata_license>' "$metainfo" ||
  fail "the metainfo has no metadata_license"
# No address of a site that does not exist.
if grep -rIl 'tolvane\.io' "$root" >/dev/null; then fail "tolvane.io is named in $(grep -rIl 'tolvane\.io' "$root")"; fi
dpkg-deb --field "$deb" Homepage | grep -q . && fail "a Homepage field"

# mds update checks the metadata's chain against a root of ca-certificates.
dpkg-deb --field "$deb" Depends | grep -q 'ca-certificates' || fail "no dependency on ca-certificates"

# One version: what the program says is what the package says.
version=$("$program" --version)
echo "$version"
expected="tolvane $(dpkg-deb --field "$deb" Version)"
[ "$version" = "$expected" ] || fail "'$version', not '$expected'"

# Debian's hardening, in each program: position-independent, relocations read-only and bound at
# start, fortified functions and the stack protector in use, and no .comment section left.
for binary in "$program" "$root/usr/bin/tolvane-window"; do
  name=$(basename "$binary")
  readelf -h "$binary" | grep -q 'Type:.*DYN' || fail "$name is not position-independent"
  readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$name has no RELRO segment"
  readelf -dW "$binary" | grep -Eq 'BIND_NOW|FLAGS.*\bNOW\b' || fail "$name is not bound now"
  readelf --dyn-syms -W "$binary" | grep -q '__[a-z_]*_chk' || fail "$name uses no fortified function"
  readelf --dyn-syms -W "$binary" | grep -q '__stack_chk_fail' || fail "$name has no stack protector"
  readelf -SW "$binary" | grep -q '\.comment' && fail "$name keeps its .comment section"
done

report=$("$program" report --demo)
printf '%s\n' "$report" | grep -q '^Device name  *| Tolvane Demo Key' ||
  { echo "check-package: the demo report has no device name" >&2; exit 1; }
echo "check-package: $(basename "$deb") runs from $root"
