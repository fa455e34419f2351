#!/bin/sh
# The Windows build answers as the Linux build does: same_answers.sh TOLVANE_EXE LINUX_TOLVANE
# runs `report --demo --json` and `devices --demo --json` with both (the .exe under wine through
# scripts/wine-run.sh, with the caller's WINEPREFIX) and compares their standard output byte for
# byte and their exit status. The one difference allowed is the text of the device path, which
# names the platform's device: every "path" member's string is replaced by the same placeholder
# (in the raw bytes, so nothing else is re-serialised) before the comparison. Any other byte that
# differs, a line ending included, fails the test.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 TOLVANE_EXE LINUX_TOLVANE" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
windows_exe=$1
linux_program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
for command in "report --demo --json" "devices --demo --json"; do
  name=$(echo "$command" | cut -d' ' -f1)
  linux_status=0
  windows_status=0
  # shellcheck disable=SC2086
  "$linux_program" $command >"$work/$name.linux" </dev/null || linux_status=$?
  # shellcheck disable=SC2086
  "$here/../../scripts/wine-run.sh" "$windows_exe" $command >"$work/$name.windows" </dev/null ||
    windows_status=$?
  if [ "$linux_status" -ne "$windows_status" ]; then
    echo "FAIL $command: exit status $windows_status on Windows, $linux_status on Linux"
    failures=$((failures + 1))
  fi
  if python3 - "$work/$name.linux" "$work/$name.windows" <<'PY'; then
import json
import re
import sys

# "path": "<anything>" as a JSON member, in the bytes as printed.
PATH_MEMBER = re.compile(rb'("path"\s*:\s*)"(?:[^"\\]|\\.)*"')

def normalised(file_name):
    data = open(file_name, "rb").read()
    json.loads(data)  # both outputs must be JSON at all
    return PATH_MEMBER.sub(rb'\1"<device path>"', data)

linux, windows = (normalised(name) for name in sys.argv[1:3])
if linux != windows:
    # The output is one long line: show where the two part, with some context.
    at = next((i for i, (a, b) in enumerate(zip(linux, windows)) if a != b),
              min(len(linux), len(windows)))
    start = max(0, at - 40)
    print(f"first difference at byte {at}:")
    print(f"  linux:   {linux[start:at + 40]!r}")
    print(f"  windows: {windows[start:at + 40]!r}")
    sys.exit(1)
PY
    echo "ok   $command: same answer"
  else
    echo "FAIL $command: the answers differ (above) or are not JSON"
    failures=$((failures + 1))
  fi
done
exit "$failures"
