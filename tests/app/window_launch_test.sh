#!/bin/sh
# The command line and the window are two programs: the commands must load none of the window's
# libraries, and `tolvane` without a command must reach tolvane-window (beside it, else on PATH)
# with its arguments, or say plainly that the window is not installed.
#
#   window_launch_test.sh TOLVANE TOLVANE_WINDOW
set -u
tolvane=$1
window=$2
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The certificate files the programs write go here and are removed with it.
export TMPDIR="$work"

# Linked libraries, and the ones the dynamic linker really loads for a report.
linked=$(ldd "$tolvane") || fail "ldd $tolvane"
loaded=$(LD_DEBUG=libs "$tolvane" report --demo 2>&1 >/dev/null | grep 'calling init:')
for pattern in libQt6 libX11 libxcb libGL libEGL libicu libfontconfig libfreetype; do
  echo "$linked" | grep -q "$pattern" && fail "tolvane links $pattern"
  echo "$loaded" | grep -q "$pattern" && fail "tolvane report loads $pattern"
done
[ -n "$loaded" ] || fail "LD_DEBUG=libs showed no library being loaded"

# Without a display only the window program answers this way, so the message proves the exec.
expect_stderr() {
  name=$1
  expected=$2
  shift 2
  output=$("$@" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status, expected 2"
  echo "$output" | grep -qF "$expected" || fail "$name: stderr was: $output"
}
no_display="tolvane: cannot open a display (none is set); run 'tolvane report' for the text report"
expect_stderr "beside" "$no_display" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$tolvane" --demo

# A display that is named but not there: one line and the usage status, never Qt's abort. Both
# programs, and the window program started directly.
display=55
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
unreachable="tolvane: cannot open the display ':$display'; run 'tolvane report' for the text report"
expect_only_line() {
  name=$1
  shift
  output=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$display" "$@" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status, expected 2"
  [ "$output" = "$unreachable" ] || fail "$name: stderr was: $output"
}
expect_only_line "unreachable display" "$tolvane" --demo
expect_only_line "unreachable display, tolvane-window" "$window"

# Alone in a folder: found on PATH, then not at all.
mkdir "$work/alone" "$work/bin"
cp "$tolvane" "$work/alone/tolvane"
ln -s "$(cd "$(dirname "$window")" && pwd)/$(basename "$window")" "$work/bin/tolvane-window"
expect_stderr "on PATH" "$no_display" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  PATH="$work/bin:/usr/bin:/bin" "$work/alone/tolvane"
expect_stderr "missing" "(tolvane-window) is not installed" env PATH="/usr/bin:/bin" \
  "$work/alone/tolvane" --demo

# The arguments reach the window unchanged: --screenshots DIR makes it save one PNG per tab
# (and a few of its other views).
QT_QPA_PLATFORM=offscreen "$tolvane" --demo --screenshots "$work/shots" >/dev/null 2>&1 ||
  fail "tolvane --demo --screenshots: exit status $?"
for shot in 1-hardware-info 2-fido2-certification 3-u2f-certification 4-security-key-info; do
  [ -s "$work/shots/$shot.png" ] ||
    fail "--screenshots did not reach the window: $(ls "$work/shots" 2>&1)"
done
exit $failed
