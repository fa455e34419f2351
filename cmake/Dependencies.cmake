if(WIN32)
  # The cross build finds its libraries in the prefix of scripts/windows-deps.sh (the toolchain
  # file sets TOLVANE_WINDOWS_DEPS), never the machine's own .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} "${TOLVANE_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# mbedTLS ships no pkg-config file on Debian 12.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/ssl.h REQUIRED)
find_library(MBEDTLS_LIB mbedtls REQUIRED)
find_library(MBEDX509_LIB mbedx509 REQUIRED)
find_library(MBEDCRYPTO_LIB mbedcrypto REQUIRED)
add_library(tolvane_mbedtls INTERFACE)
target_include_directories(tolvane_mbedtls SYSTEM INTERFACE ${MBEDTLS_INCLUDE_DIR})
target_link_libraries(tolvane_mbedtls INTERFACE ${MBEDX509_LIB} ${MBEDCRYPTO_LIB})

if(WIN32)
  # mbedTLS 2.28 draws its entropy from CryptGenRandom (advapi32). hidapi's Windows backend
  # loads hid.dll and cfgmgr32.dll itself when it starts.
  target_link_libraries(tolvane_mbedtls INTERFACE advapi32)
  pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi)
else()
  pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
  pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
endif()

if(TOLVANE_BUILD_GUI)
  # Qt's Gui module looks for xkbcommon for its private keyboard target, which nothing here
  # links; without this its absence is reported on every configure as if something were missing.
  set(CMAKE_DISABLE_FIND_PACKAGE_XKB TRUE)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
endif()
if(TOLVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TOLVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
