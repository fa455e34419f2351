# Test files left out of the Windows build until they build there, with what stops them. A test
# executable whose every file is listed here is not built. Take a name off when its file builds.
set(TOLVANE_WINDOWS_PENDING_TESTS
    # tests/attestation/temp_dir.h includes <sys/resource.h> (and uses mkdtemp):
    certificate_output_test.cc
    # a file size limit (setrlimit):
    u2f_fetch_posix_test.cc
    # owner-only modes, symbolic links and a file size limit:
    certificate_report_posix_test.cc
    # setenv/unsetenv, mkdtemp, symlink, POSIX mkdir:
    diagnostics_bundle_test.cc
    mds_store_test.cc
    device_node_probe_test.cc
    # a pseudo-terminal (<pty.h>), <sys/mman.h>, socketpair:
    pin_input_test.cc
    terminal_prompts_test.cc
    standard_streams_test.cc
    # POSIX sockets (<arpa/inet.h>, tests/support/free_udp_port.h):
    window_commands_test.cc)
