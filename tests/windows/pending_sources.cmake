# Test files left out of the Windows build until they build there, with what stops them. A test
# executable whose every file is listed here is not built. Take a name off when its file builds.
set(TOLVANE_WINDOWS_PENDING_TESTS
    # tests/attestation/temp_dir.h includes <sys/resource.h> (and uses mkdtemp):
    certificate_output_test.cc
    certificate_report_test.cc
    fido2_fetch_test.cc
    u2f_fetch_test.cc
    hostile_keys_test.cc
    # setenv/unsetenv, mkdtemp, symlink, POSIX mkdir:
    command_line_test.cc
    diagnostics_bundle_test.cc
    mds_store_test.cc
    device_node_probe_test.cc
    # a pseudo-terminal (<pty.h>), <sys/mman.h>, socketpair:
    pin_input_test.cc
    terminal_prompts_test.cc
    standard_streams_test.cc
    # POSIX sockets (<arpa/inet.h>, tests/support/free_udp_port.h):
    udp_authenticator_test.cc
    window_commands_test.cc)
