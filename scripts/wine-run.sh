#!/bin/sh
# Runs a cross-built Windows program under wine: wine-run.sh PROGRAM.exe [ARGS...]
# The CMake toolchain names it as the emulator, so ctest runs the tests through it.
#
# The wine prefix lives in the build directory (WINEPREFIX if set, else BUILD_DIR/wine, where
# BUILD_DIR is the nearest directory above the current one that holds CMakeCache.txt). It is
# made on first use: wine's fonts copied in for readable text, the graphics driver set to null
# so windows need no display (a prefix made with TOLVANE_WINE_GRAPHICS=x11 keeps the X11 driver;
# the screenshots use one).
# Nothing is written into the user's home: no menu entries, no Mono or Gecko downloads.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if [ -z "${WINEPREFIX:-}" ]; then
  dir=$(pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
    dir=$(dirname "$dir")
  done
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "wine-run: set WINEPREFIX, or run inside a build directory" >&2
    exit 2
  fi
  WINEPREFIX="$dir/wine"
fi
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/.tolvane-ready" ]; then
  # Two first runs at once (ctest -j) must not both build the prefix.
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.tolvane-ready" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "${TOLVANE_WINE_GRAPHICS:-null}" \
      /f >/dev/null 2>&1
    touch "$WINEPREFIX/.tolvane-ready"
  fi
  flock -u 9
  exec 9>&-
fi

exec "$wine" "$@"
