#!/bin/sh
# Installs every Debian package that building, testing, fuzzing and the demo need, and the
# cross compiler, wine and NSIS of the Windows build.
# Does nothing when all of them are present.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libhidapi-dev
libudev-dev libmbedtls-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
fonts-dejavu-core libfido2-dev clang libclang-rt-14-dev llvm clang-format imagemagick valgrind python3-jsonschema
groff-base libcurl4-openssl-dev ca-certificates librsvg2-bin appstream desktop-file-utils dpkg-dev fakeroot
lintian umockdev gir1.2-umockdev-1.0 python3-gi xdotool
g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine nsis zip"

missing=""
for package in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi
echo "Installing:$missing"
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
