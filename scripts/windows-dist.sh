#!/bin/sh
# The Windows artifacts of a built tree: windows-dist.sh BUILD_DIR DIST_DIR VERSION makes
#   DIST_DIR/tolvane-VERSION-windows-x64.zip  tolvane.exe, tolvane-window.exe when it was built,
#                                             README.md, the licence as LICENSE.txt and the
#                                             licences of the libraries linked into the
#                                             programs as THIRD-PARTY-LICENSES.txt
#   DIST_DIR/tolvane-VERSION-setup.exe        the same files in an installer
#                                             (packaging/windows/tolvane.nsi)
# The programs are stripped of their symbol tables on the way.
set -eu

if [ $# -ne 3 ]; then
  echo "usage: $0 BUILD_DIR DIST_DIR VERSION" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
dist=$(cd "$2" && pwd)
version=$3
name="tolvane-$version-windows-x64"
stage="$build/dist/$name"

rm -rf "$build/dist"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/tolvane.exe" "$build/tolvane.exe"
window=""
if [ -f "$build/tolvane-window.exe" ]; then
  x86_64-w64-mingw32-strip -o "$stage/tolvane-window.exe" "$build/tolvane-window.exe"
  window="-DWITH_WINDOW"
fi
cp "$root/README.md" "$stage/README.md"
# Notepad-friendly line ends for the licences.
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"

# The programs are linked statically: mbedTLS and hidapi (built by windows-deps.sh from their
# Debian source packages), and the mingw-w64 runtime, winpthreads and GCC's runtime libraries.
# Their licences travel with them, taken from those sources and from Debian's copyright files.
licence_part() {
  if [ ! -f "$2" ]; then
    echo "windows-dist: no licence text for $1 at $2" >&2
    exit 1
  fi
  printf '==== %s (%s)\n\n' "$1" "$2"
  cat "$2"
  printf '\n'
}
deps_src="$build/deps/src"
{
  licence_part "mbedTLS" "$(ls -d "$deps_src"/mbedtls-*/ | head -n 1)LICENSE"
  licence_part "hidapi, used under its BSD licence" \
    "$(ls -d "$deps_src"/hidapi-*/ | head -n 1)LICENSE-bsd.txt"
  licence_part "mingw-w64 runtime" /usr/share/doc/mingw-w64-x86-64-dev/copyright
  licence_part "mingw-w64 winpthreads" /usr/share/doc/mingw-w64-common/copyright
  licence_part "GCC runtime libraries (libstdc++, libgcc)" \
    /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
} | sed 's/$/\r/' >"$stage/THIRD-PARTY-LICENSES.txt"

rm -f "$dist/$name.zip"
(cd "$build/dist" && zip -q -X -r "$dist/$name.zip" "$name")

# shellcheck disable=SC2086
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$dist/tolvane-$version-setup.exe" \
  $window "$root/packaging/windows/tolvane.nsi"

ls -l "$dist/$name.zip" "$dist/tolvane-$version-setup.exe"
