#!/bin/sh
# The Windows window's screenshots: screenshots-windows.sh BUILD_DIR OUT_DIR runs
# `tolvane-window.exe --self-test --screenshots DIR` under wine on a virtual X display (xvfb-run)
# with wine's X11 graphics driver and a 1280x800 wine virtual desktop, then converts the BMPs it
# writes (windows-*.bmp) to OUT_DIR/windows-*.png with ImageMagick.
#
# The tests' wine prefix has the null graphics driver; this one (BUILD_DIR/wine-x11) keeps X11.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
if [ ! -f "$build/tolvane-window.exe" ]; then
  echo "screenshots-windows: no $build/tolvane-window.exe (the window is not built)" >&2
  exit 1
fi

export WINEPREFIX="$build/wine-x11"
export TOLVANE_WINE_GRAPHICS=x11
export WINEDEBUG=-all
shots="$build/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
# The program takes a Windows path: drive Z: is the root of the Linux file system.
shots_windows="Z:$(echo "$shots" | tr / '\\')"

xvfb-run -a -s "-screen 0 1280x800x24" sh -eu -c '
  run=$1; exe=$2; dir=$3
  # Every window inside one 1280x800 virtual desktop, as on a plain Windows screen.
  "$run" reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null 2>&1
  "$run" reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1280x800 /f >/dev/null 2>&1
  status=0
  "$run" "$exe" --self-test --screenshots "$dir" </dev/null >"$4/self-test.log" 2>&1 || status=$?
  wineserver -k 2>/dev/null || true
  exit "$status"
' sh "$root/scripts/wine-run.sh" "$build/tolvane-window.exe" "$shots_windows" "$build" || {
  cat "$build/self-test.log" >&2
  echo "screenshots-windows: the self-test failed" >&2
  exit 1
}
tail -n 1 "$build/self-test.log"

count=0
for bmp in "$shots"/windows-*.bmp; do
  [ -f "$bmp" ] || continue
  png="$out/$(basename "$bmp" .bmp).png"
  convert "$bmp" -strip "$png"
  echo "$png"
  count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
  echo "screenshots-windows: the self-test wrote no windows-*.bmp into $shots" >&2
  exit 1
fi
