# Our own targets build with every warning as an error; system headers stay quiet.
function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wconversion
                                           -Wno-sign-conversion)
endfunction()

# A target's files compiled together, TOLVANE_UNITY_BATCH at a time: most of a file's cost is
# the code that the standard library's, GoogleTest's and our own shared templates instantiate,
# which each file would otherwise make again.
function(tolvane_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TOLVANE_UNITY}
                                             UNITY_BUILD_BATCH_SIZE ${TOLVANE_UNITY_BATCH})
endfunction()

# tolvane_library(name SOURCES ... DEPS ...)
function(tolvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tolvane_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tolvane_warnings(${name})
endfunction()

# tolvane_test(name SOURCES ... DEPS ...): one gtest executable registered with CTest.
function(tolvane_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(WIN32)
    # Test files that are Linux only (tests/windows/linux_only_tests.cmake).
    list(REMOVE_ITEM ARG_SOURCES ${TOLVANE_WINDOWS_LINUX_ONLY_TESTS})
    list(FILTER ARG_SOURCES INCLUDE REGEX ".")
    set(_test_files ${ARG_SOURCES})
    list(FILTER _test_files INCLUDE REGEX "_test\\.cc$")
    if(NOT _test_files)
      return()
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tolvane_unity(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  tolvane_warnings(${name})
  # A test program's own files build at -O0 whatever the build type: the code under test keeps
  # the build's optimisation (the Windows tree tests its release libraries), and the tests compile
  # in 0.73x the time they take at -O2.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
