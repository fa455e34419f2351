#!/bin/sh
# Installs the Debian packages the build needs, and does nothing when all of them are present.
#   install-deps.sh            what building, testing (with clang, its sanitizer runtime and lld)
#                              and the demo need
#   install-deps.sh --tools    and what the fuzzers, the benchmarks and the Debian package's checks
#                              need (llvm, valgrind, Google Benchmark, libfido2, lintian)
#   install-deps.sh --windows  and the cross compiler, wine, NSIS and zip of the Windows build
#                              (about 1 GB that nothing else uses)
# Each option may be given; `--tools --windows` installs everything.
set -eu

CORE_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libhidapi-dev
libudev-dev libmbedtls-dev nlohmann-json3-dev libgtest-dev libgmock-dev xvfb xauth
fonts-dejavu-core imagemagick python3-jsonschema groff-base libcurl4-openssl-dev ca-certificates
librsvg2-bin appstream desktop-file-utils
umockdev libumockdev-dev gir1.2-umockdev-1.0 python3-gi xdotool clang libclang-rt-14-dev lld"
TOOLS_PACKAGES="llvm clang-format valgrind libbenchmark-dev libfido2-dev
dpkg-dev fakeroot lintian libx11-dev libxext-dev libxdamage-dev"
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine nsis zip"

PACKAGES=$CORE_PACKAGES
for option in "$@"; do
  case "$option" in
    --tools) PACKAGES="$PACKAGES $TOOLS_PACKAGES" ;;
    --windows) PACKAGES="$PACKAGES $WINDOWS_PACKAGES" ;;
    *)
      echo "usage: $0 [--tools] [--windows]" >&2
      exit 2
      ;;
  esac
done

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
