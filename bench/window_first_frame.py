#!/usr/bin/env python3
"""The shipped window against the toolkit's floor, on a real X server, watched from outside.

Starts Xvfb, writes the simulated key's report (`tolvane report --demo --json`) for the floor,
then, ROUNDS times, runs in turn under first_frame_watch (an X client that reads the window's
pixels back after each damage, so nothing of the programs' own code says when they painted):
  - window: tolvane-window --demo (xcb platform)
  - floor:  bench/window_floor, the same menus, tabs, lists and rows in a bare Qt Widgets program
  - with --blob, also "window+blob": tolvane-window --demo with an 8 MB FIDO metadata BLOB kept
    (made by mds_blob_make, kept with `tolvane mds import`)
Each program gets its own empty home, configuration and cache. Prints the medians of the time
from exec to the first complete frame (the first whose pixels equal the settled frame's), the
peak resident sets and CPU times, their ratios to the floor, and every layout change seen after
the window first showed (a frame where rows of pixels moved without any input).

  window_first_frame.py BUILD_DIR [--rounds N] [--blob] [--window LABEL=PATH ...]

--window puts other builds of tolvane-window (an older one, say) in the rounds too.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from xvfb_session import private_env, start_xvfb


def watch(watcher, argv, env):
    result = subprocess.run([watcher, *argv], env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)}: {result.stderr.strip()}")
    figures, shifts = {}, []
    for line in result.stdout.splitlines():
        name, *values = line.split()
        if name == "shift":
            shifts.append(tuple(float(v) for v in values))
        else:
            figures[name] = float(values[0])
    return figures, shifts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", help="a Release build with the bench programs")
    parser.add_argument("--rounds", type=int, default=13)
    parser.add_argument("--blob", action="store_true",
                        help="also the window with an 8 MB metadata BLOB kept")
    parser.add_argument("--window", action="append", default=[], metavar="LABEL=PATH",
                        help="another tolvane-window to run in the same rounds")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    tolvane = os.path.join(build, "tolvane")
    watcher = os.path.join(build, "bench", "first_frame_watch")

    base = tempfile.mkdtemp(prefix="window_first_frame.")
    server, display = start_xvfb()
    try:
        report = os.path.join(base, "report.json")
        with open(report, "w") as out:
            subprocess.run([tolvane, "report", "--demo", "--json"], stdout=out, check=True)
        programs = [
            ("window", [os.path.join(build, "tolvane-window"), "--demo"],
             private_env(base, display, "window")),
            ("floor", [os.path.join(build, "bench", "window_floor"), report],
             private_env(base, display, "floor")),
        ]
        for other in args.window:
            label, _, path = other.partition("=")
            programs.append((label, [os.path.abspath(path), "--demo"],
                             private_env(base, display, label)))
        if args.blob:
            env = private_env(base, display, "blob")
            blob, root = os.path.join(base, "blob.jwt"), os.path.join(base, "blob-root.der")
            subprocess.run([os.path.join(build, "bench", "mds_blob_make"), "icons", "500", blob,
                            root], check=True, capture_output=True)
            subprocess.run([tolvane, "mds", "import", blob, "--mds-root", root], env=env,
                           check=True, capture_output=True)
            programs.append(("window+blob",
                             [os.path.join(build, "tolvane-window"), "--demo", "--mds-root", root],
                             env))
            print(f"kept BLOB: {os.path.getsize(blob) / 1e6:.1f} MB")
        figures = {label: {} for label, _, _ in programs}
        shifts = {label: [] for label, _, _ in programs}
        for _ in range(args.rounds):
            for label, argv, env in programs:
                got, moved = watch(watcher, argv, env)
                for name, value in got.items():
                    figures[label].setdefault(name, []).append(value)
                shifts[label].extend(moved)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(base, ignore_errors=True)

    def median(label, name):
        return statistics.median(figures[label][name])

    with open("/proc/loadavg") as load:
        print(f"{args.rounds} interleaved rounds under Xvfb (xcb), load average now "
              f"{load.read().split()[0]}; medians")
    print(f"{'program':<12} {'complete ms':>11} {'x floor':>7} {'peak RSS MB':>11} {'x floor':>7} "
          f"{'CPU ms':>7} {'x floor':>7} {'map ms':>7} {'frames':>6} {'near ms':>7}")
    for label, _, _ in programs:
        complete, rss, cpu = (median(label, n) for n in ("complete_ms", "peak_rss_kb", "cpu_ms"))
        print(f"{label:<12} {complete:11.1f} {complete / median('floor', 'complete_ms'):7.3f} "
              f"{rss / 1024:11.1f} {rss / median('floor', 'peak_rss_kb'):7.3f} "
              f"{cpu:7.1f} {cpu / median('floor', 'cpu_ms'):7.3f} "
              f"{median(label, 'map_ms'):7.1f} {median(label, 'frames'):6.0f} "
              f"{median(label, 'near_ms'):7.1f}")
    print("complete: exec to the first frame equal to the settled one; near: to the first frame "
          "within one pixel in 2000 of it")
    for label, _, _ in programs:
        flicker = sum(1 for value in figures[label]["after"] if value > 0)
        if shifts[label]:
            at = statistics.median(s[0] for s in shifts[label])
            print(f"{label}: layout changed in {len(shifts[label])} frames of {args.rounds} runs "
                  f"(median at {at:.0f} ms; e.g. {shifts[label][0][1]:.0f} rows of pixels moved "
                  f"by {shifts[label][0][2]:+.0f})")
        else:
            print(f"{label}: no layout change after the first frame")
        if flicker:
            print(f"{label}: the frame changed away from the settled one after it first showed, "
                  f"in {flicker} runs")


if __name__ == "__main__":
    main()
