#!/usr/bin/env python3
"""Writes the list of the window's own functions that run from exec to its first complete frame.

The release link of tolvane-window places these functions together at the start of its code
(lld's --symbol-ordering-file), so the pages the kernel maps in at start-up hold start-up code
rather than a little of it each. Functions the list no longer names are laid out as usual; a
stale list costs memory, never correctness. Run it after changes to what the window does before
its first frame, on a Release build, and commit the result:

  window_startup_order.py BUILD_DIR [--out app/window_startup.order] [--seconds 8]

It starts Xvfb, runs BUILD_DIR/tolvane-window --demo under callgrind until the window has been
mapped and SECONDS more have passed (the survey and the first paint, slowed by callgrind), then
keeps every function of the program itself that callgrind saw run, by its linker name, sorted.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xvfb_session import private_env, start_xvfb


def wait_for_window(display, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tolvane"],
                               env={**os.environ, "DISPLAY": display}, capture_output=True)
        if found.returncode == 0 and found.stdout.strip():
            return True
        time.sleep(0.5)
    return False


def functions_of(profile, program):
    """The mangled names of the functions callgrind attributed to `program`."""
    names, objects = {}, {}
    current_object = None
    seen = set()
    pattern = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
    with open(profile) as lines:
        for line in lines:
            match = pattern.match(line.rstrip("\n"))
            if not match:
                continue
            kind, number, name = match.groups()
            table = objects if kind in ("ob", "cob") else names
            if name:
                table[number] = name
            if kind == "ob":
                current_object = objects.get(number)
            elif kind == "fn" and current_object == program:
                seen.add(names[number])
    # Only linker names can be placed: not code callgrind could not name ("0x..."), nor its own
    # entries such as "(below main)".
    return sorted(name for name in seen if re.fullmatch(r"[A-Za-z_.$][\w.$]*", name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "app",
                                                      "window_startup.order"))
    parser.add_argument("--seconds", type=float, default=8.0)
    args = parser.parse_args()
    program = os.path.realpath(os.path.join(args.build_dir, "tolvane-window"))

    base = tempfile.mkdtemp(prefix="window_startup_order.")
    server, display = start_xvfb()
    try:
        env = private_env(base, display, "window")
        profile = os.path.join(base, "callgrind.out")
        run = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no",
                                "--callgrind-out-file=" + profile, program, "--demo"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for_window(display, 120):
            run.kill()
            sys.exit("the window did not show within 120 s under callgrind")
        time.sleep(args.seconds)
        run.send_signal(signal.SIGTERM)
        run.wait(timeout=60)
        names = functions_of(profile, program)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(base, ignore_errors=True)
    if not names:
        sys.exit("callgrind saw none of the program's functions run")
    with open(args.out, "w") as out:
        out.write("".join(name + "\n" for name in names))
    print(f"{len(names)} functions written to {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()
