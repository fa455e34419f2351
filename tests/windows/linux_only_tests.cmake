# Test files left out of the Windows build, each with what ties it to Linux. A test executable
# whose every file is listed here is not built.
set(TOLVANE_WINDOWS_LINUX_ONLY_TESTS
    # - owner-only modes, planted symbolic links and a file size limit (setrlimit):
    certificate_output_posix_test.cc
    certificate_report_posix_test.cc
    diagnostics_bundle_posix_test.cc
    mds_store_posix_test.cc
    recording_file_posix_test.cc
    u2f_fetch_posix_test.cc
    # - closed and failing standard descriptors (/dev/full) in children made with fork:
    standard_streams_posix_test.cc
    # - POSIX device node ownership and ACLs:
    device_node_probe_test.cc
    # - a pseudo-terminal (<pty.h>); Windows has pin_input_win_test:
    pin_input_test.cc
    terminal_prompts_test.cc
    # - the Qt window:
    window_commands_test.cc)
