# Debian's build flags for the package (TOLVANE_DEBIAN_BUILDFLAGS, set by `make package`), as
# dpkg-buildflags gives them with every hardening feature on: _FORTIFY_SOURCE, the stack
# protector, format-string checks, a read-only relocation table bound at start (relro, bindnow)
# and position-independent executables (gcc's default on Debian; dpkg-buildflags adds nothing
# for it).
find_program(TOLVANE_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(tolvane_debian_flags name out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${TOLVANE_DPKG_BUILDFLAGS} --get ${name}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tolvane_debian_flags(CPPFLAGS _deb_cppflags)
tolvane_debian_flags(CFLAGS _deb_cflags)
tolvane_debian_flags(CXXFLAGS _deb_cxxflags)
tolvane_debian_flags(LDFLAGS _deb_ldflags)
add_compile_options(${_deb_cppflags})
add_compile_options("$<$<COMPILE_LANGUAGE:C>:${_deb_cflags}>")
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${_deb_cxxflags}>")
add_link_options(${_deb_ldflags})
# Position-independent executables, whatever the compiler's default.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
