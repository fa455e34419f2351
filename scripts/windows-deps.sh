#!/bin/sh
# Builds the third-party libraries of the Windows build into BUILD_DIR/deps/prefix:
# mbedTLS 2.28 and hidapi from Debian's source packages, GoogleTest (no tests use gmock) from
# /usr/src/googletest, and nlohmann-json's headers copied from the system. Each library is
# built once; a second run does nothing.
#
# The source packages are fetched with an apt configuration of our own under BUILD_DIR/deps/apt:
# deb-src entries derived from the machine's deb entries. The machine's apt configuration is
# only read, never changed.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
toolchain="$here/../cmake/mingw-w64-x86_64.cmake"
mkdir -p "$1"
deps=$(cd "$1" && pwd)/deps
prefix="$deps/prefix"
stamps="$prefix/share/tolvane-deps"
jobs=${JOBS:-2}
mkdir -p "$stamps"

launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

# cmake_build NAME SOURCE_DIR [CMAKE OPTIONS...]: configure, build and install into the prefix.
cmake_build() {
  name=$1
  source_dir=$2
  shift 2
  # shellcheck disable=SC2086
  cmake -S "$source_dir" -B "$deps/build/$name" -G Ninja -Wno-dev --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOLVANE_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" $launcher "$@"
  cmake --build "$deps/build/$name" -j "$jobs"
  cmake --install "$deps/build/$name" >/dev/null
}

# The deb-src twin of every deb entry, in both the deb822 and the one-line format.
write_apt_sources() {
  mkdir -p "$deps/apt/sources.list.d" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
  : >"$deps/apt/sources.list"
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list" >>"$deps/apt/sources.list"
  done
  : >"$deps/apt/sources.list.d/deb-src.sources"
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    # One stanza per blank-line-separated paragraph; keep those whose Types name deb.
    awk '
      function flush() {
        if (stanza != "" && has_deb) printf "%s\n", stanza
        stanza = ""; has_deb = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      /^Types:/ {
        for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1
        stanza = stanza "Types: deb-src\n"
        next
      }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$sources" >>"$deps/apt/sources.list.d/deb-src.sources"
  done
}

apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$deps/apt/sources.list" \
    -o Dir::Etc::SourceParts="$deps/apt/sources.list.d" \
    -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

# fetch_source PACKAGE: unpacks Debian's source package (its patches applied) and prints the
# directory.
fetch_source() {
  package=$1
  mkdir -p "$deps/src"
  found=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [ -z "$found" ]; then
    if [ ! -f "$deps/apt/updated" ]; then
      write_apt_sources
      apt_private update >&2
      touch "$deps/apt/updated"
    fi
    (cd "$deps/src" && apt_private source --download-only "$package" >&2 &&
      dpkg-source --no-check -x "$package"_*.dsc >&2)
    found=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  fi
  [ -n "$found" ] || { echo "windows-deps: no source of $package" >&2; exit 1; }
  echo "$found"
}

if [ ! -f "$stamps/mbedtls" ]; then
  source_dir=$(fetch_source mbedtls)
  cmake_build mbedtls "$source_dir" -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF \
    -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DMBEDTLS_FATAL_WARNINGS=OFF
  touch "$stamps/mbedtls"
fi

if [ ! -f "$stamps/hidapi" ]; then
  source_dir=$(fetch_source hidapi)
  cmake_build hidapi "$source_dir" -DBUILD_SHARED_LIBS=OFF
  touch "$stamps/hidapi"
fi

if [ ! -f "$stamps/googletest" ]; then
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  touch "$stamps/googletest"
fi

# Header only: the system's copy, with its CMake package file, serves the cross build as is.
if [ ! -f "$stamps/nlohmann-json" ]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -R /usr/include/nlohmann "$prefix/include/"
  cp -R /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$stamps/nlohmann-json"
fi
