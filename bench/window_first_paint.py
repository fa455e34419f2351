#!/usr/bin/env python3
"""Launch of the window to its first painted report, and its memory, over several runs.

Runs bench/window_first_paint offscreen ROUNDS times, passing the CLOCK_MONOTONIC time taken just
before each spawn, and prints the medians of what it reports. Given several programs
(LABEL=PATH), it runs them in turn within each round, so that the load of a shared machine falls
on all of them alike.

  window_first_paint.py BENCH_DIR [LABEL=PATH ...] [--rounds N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir", help="the build's bench/ folder")
    parser.add_argument("programs", nargs="*",
                        help="LABEL=PATH of window_first_paint programs to compare "
                             "(default: BENCH_DIR's)")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    programs = []
    for program in args.programs:
        label, _, path = program.rpartition("=")
        programs.append((label or path, path))
    if not programs:
        programs.append(("window_first_paint", os.path.join(args.bench_dir, "window_first_paint")))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    figures = {label: {} for label, _ in programs}
    for _ in range(args.rounds):
        for label, program in programs:
            spawn = time.monotonic_ns()
            result = subprocess.run([program, str(spawn)], env=env, capture_output=True,
                                    text=True)
            if result.returncode != 0:
                sys.exit(f"{label} failed: {result.stderr.strip()}")
            words = result.stdout.split()
            for name, value in zip(words[::2], words[1::2]):
                figures[label].setdefault(name, []).append(float(value))
    print(f"{args.rounds} runs, medians:")
    for label, _ in programs:
        if len(programs) > 1:
            print(f"{label}:")
        for name, values in figures[label].items():
            print(f"  {name:<16} {statistics.median(values):10.1f}")


if __name__ == "__main__":
    main()
