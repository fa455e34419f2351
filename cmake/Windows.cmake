# The Windows build: Windows 10 API level, the wide-character API (text crosses to it through
# base/wide_text.h), and <windows.h> without its min/max macros and rarely used headers.
if(TOLVANE_BUILD_GUI)
  message(FATAL_ERROR "The Qt window is not part of the Windows build: use TOLVANE_BUILD_WIN32_UI")
endif()
if(TOLVANE_SANITIZE OR TOLVANE_FUZZ)
  message(FATAL_ERROR "mingw-w64 has no sanitizers: TOLVANE_SANITIZE and TOLVANE_FUZZ are Linux only")
endif()
add_compile_definitions(_WIN32_WINNT=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

include(${PROJECT_SOURCE_DIR}/tests/windows/linux_only_tests.cmake)
