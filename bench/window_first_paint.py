#!/usr/bin/env python3
"""Launch of the window to its first painted report, and its memory, over several runs.

Runs bench/window_first_paint offscreen ROUNDS times, passing the CLOCK_MONOTONIC time taken just
before each spawn, and prints the medians of what it reports.

  window_first_paint.py BENCH_DIR [--rounds N]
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
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    program = os.path.join(args.bench_dir, "window_first_paint")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    figures = {}
    for _ in range(args.rounds):
        spawn = time.monotonic_ns()
        result = subprocess.run([program, str(spawn)], env=env, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"window_first_paint failed: {result.stderr.strip()}")
        words = result.stdout.split()
        for name, value in zip(words[::2], words[1::2]):
            figures.setdefault(name, []).append(float(value))
    print(f"{args.rounds} runs, medians:")
    for name, values in figures.items():
        print(f"  {name:<16} {statistics.median(values):10.1f}")


if __name__ == "__main__":
    main()
