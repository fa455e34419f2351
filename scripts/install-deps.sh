#!/bin/sh
# Installs the Debian packages the build needs. Without an argument: what building, testing,
# fuzzing, packaging and the demo need. With --windows: the cross compiler, wine, NSIS and zip of
# the Windows build as well (about 1 GB that nothing else uses).
# Does nothing when all of them are present.
#   install-deps.sh [--windows]
set -eu

CORE_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libhidapi-dev
libudev-dev libmbedtls-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
fonts-dejavu-core libfido2-dev clang libclang-rt-14-dev llvm clang-format imagemagick valgrind python3-jsonschema
groff-base libcurl4-openssl-dev ca-certificates librsvg2-bin appstream desktop-file-utils dpkg-dev fakeroot
lintian
umockdev libumockdev-dev gir1.2-umockdev-1.0 python3-gi xdotool libx11-dev libxext-dev libxdamage-dev"
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine nsis zip"

PACKAGES=$CORE_PACKAGES
case "${1:-}" in
  "") ;;
  --windows) PACKAGES="$CORE_PACKAGES $WINDOWS_PACKAGES" ;;
  *)
    echo "usage: $0 [--windows]" >&2
    exit 2
    ;;
esac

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
