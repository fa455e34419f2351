# The Debian package, made by CPack from the install rules: every file any install() puts in the
# default component goes in, so a new program installed with install(TARGETS ... RUNTIME
# DESTINATION bin) is packaged without a change here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
# The project has no public address yet; .invalid (RFC 2606) says so rather than invent one.
set(CPACK_PACKAGE_CONTACT "The Tolvane developers <tolvane@maintainers.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspector for USB FIDO security keys")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows what a USB FIDO security key is and what it carries: its hardware and\n\
authenticatorGetInfo, the FIDO2 and U2F attestation certificates it presents\n\
for a test registration, and its configuration block. A window and a command\n\
line that prints the same report as text or JSON.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# tolvane_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries, found by dpkg-shlibdeps in the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# `tolvane mds update` loads libcurl when it runs, so dpkg-shlibdeps cannot see it; the metadata
# BLOB's signing chain ends at a root of ca-certificates.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl3-gnutls, ca-certificates")
# 0644 control files and 0755 directories, as dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# Stripped as Debian strips: CPack's plain strip leaves the compilers' .comment and .note
# sections in, which lintian reports. Runs after the programs are installed (install rules run
# in the order of add_subdirectory), and only when stripping was asked for.
install(CODE "set(TOLVANE_OBJCOPY \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program tolvane tolvane-window)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "${TOLVANE_OBJCOPY}" --remove-section=.comment
                                --remove-section=.note "${file}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR "objcopy could not strip ${file}")
        endif()
      endif()
    endforeach()
  endif()
]])
