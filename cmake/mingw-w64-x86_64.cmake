# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The third-party libraries come from scripts/windows-deps.sh, which installs them into
# build-windows/deps/prefix; another prefix is chosen with -DTOLVANE_WINDOWS_DEPS=DIR (or the
# environment variable of that name). Tests run under wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix variants: the -win32 ones have no std::thread or std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT TOLVANE_WINDOWS_DEPS)
  if(DEFINED ENV{TOLVANE_WINDOWS_DEPS})
    set(TOLVANE_WINDOWS_DEPS "$ENV{TOLVANE_WINDOWS_DEPS}")
  else()
    get_filename_component(TOLVANE_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps/prefix"
                           ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again: hand them the same prefix.
set(ENV{TOLVANE_WINDOWS_DEPS} "${TOLVANE_WINDOWS_DEPS}")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TOLVANE_WINDOWS_DEPS}")
set(CMAKE_PREFIX_PATH "${TOLVANE_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs nothing but the system DLLs: no libstdc++, libgcc or winpthread
# DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and add_custom_command run the cross-built programs under wine.
get_filename_component(_tolvane_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_tolvane_source_dir}/scripts/wine-run.sh")
