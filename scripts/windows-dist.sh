#!/bin/sh
# The Windows artifacts of a built tree: windows-dist.sh BUILD_DIR DIST_DIR VERSION makes
#   DIST_DIR/tolvane-VERSION-windows-x64.zip  tolvane.exe, tolvane-window.exe when it was built,
#                                             README.md and the licence as LICENSE.txt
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
# Notepad-friendly line ends for the licence.
sed 's/$/\r/' "$root/data/copyright" >"$stage/LICENSE.txt"

rm -f "$dist/$name.zip"
(cd "$build/dist" && zip -q -X -r "$dist/$name.zip" "$name")

# shellcheck disable=SC2086
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$dist/tolvane-$version-setup.exe" \
  $window "$root/packaging/windows/tolvane.nsi"

ls -l "$dist/$name.zip" "$dist/tolvane-$version-setup.exe"
