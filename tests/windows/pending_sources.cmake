# Test files left out of the Windows build, with what stops them. A test executable whose every
# file is listed here is not built. Take a name off when its file builds and passes under wine.
set(TOLVANE_WINDOWS_PENDING_TESTS
    # Not ported yet: their POSIX cases (symbolic links, modes, mkdtemp, setenv) are still mixed
    # with the portable ones; tests/support has the portable temporary directory and setter.
    certificate_output_test.cc
    diagnostics_bundle_test.cc
    mds_store_test.cc
    standard_streams_test.cc
    # Linux only by nature:
    # - owner-only modes, planted symbolic links and a file size limit (setrlimit):
    certificate_report_posix_test.cc
    u2f_fetch_posix_test.cc
    # - POSIX device node ownership and ACLs:
    device_node_probe_test.cc
    # - a pseudo-terminal (<pty.h>); Windows has pin_input_win_test:
    pin_input_test.cc
    terminal_prompts_test.cc
    # - the Qt window:
    window_commands_test.cc)
