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

pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)

if(TOLVANE_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
endif()
if(TOLVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TOLVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
