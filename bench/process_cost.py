#!/usr/bin/env python3
"""Whole-process cost of the command line against a libfido2 client process.

Serves the simulated key over loopback UDP (udp_key_server), counts the CTAPHID exchanges
`tolvane --udp PORT report` makes, then runs, interleaved round after round, every program under
test: each tolvane given (`report` and `--version`) and fido2_udp_client making the same number
of exchanges (the same number of them authenticatorGetInfo). CPU is the child's own user+system
time from wait4() in run_measured; memory is its peak resident set. Medians are printed, with each tolvane
figure as a ratio to the libfido2 client's from the same run.

  process_cost.py BENCH_DIR TOLVANE [LABEL=TOLVANE ...] [--rounds N] [--port P]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


def run(measure, argv):
    """Runs argv under run_measured; returns (cpu seconds, peak RSS in KiB, exit status)."""
    cpu, rss, status = subprocess.run([measure] + argv, check=True, capture_output=True,
                                      text=True).stdout.split()
    return int(cpu) / 1e6, int(rss), int(status)


def count_requests(log_path):
    with open(log_path) as log:
        lines = [line for line in log if line.startswith("request ")]
    return len(lines), sum(1 for line in lines if line.startswith("request 0x10 "))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir", help="the build's bench/ folder")
    parser.add_argument("programs", nargs="+", help="tolvane, or LABEL=PATH for several")
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--port", type=int, default=8111)
    args = parser.parse_args()

    tolvanes = []
    for program in args.programs:
        label, _, path = program.rpartition("=")
        tolvanes.append((label or "tolvane", path))
    server = os.path.join(args.bench_dir, "udp_key_server")
    client = os.path.join(args.bench_dir, "fido2_udp_client")
    measure = os.path.join(args.bench_dir, "run_measured")
    log_path = f"/tmp/udp_key_server.{os.getpid()}.log"
    with open(log_path, "w") as log:
        serving = subprocess.Popen([server, str(args.port), "--log"], stdout=subprocess.PIPE,
                                   stderr=log, text=True)
    try:
        if serving.stdout.readline().strip() != "ready":
            sys.exit("udp_key_server did not start")
        port = str(args.port)
        # Our own answer port, so a default one taken by another program fails no run.
        listen = ["--udp-listen", str(args.port + 2)]
        _, _, status = run(measure, [tolvanes[0][1], "--udp", port, *listen, "report"])
        exchanges, getinfos = count_requests(log_path)
        if status != 0 or exchanges == 0:
            sys.exit(f"tolvane --udp {port} report failed (status {status})")
        print(f"tolvane --udp {port} report: {exchanges} exchanges, {getinfos} authenticatorGetInfo")

        cases = [("libfido2 client", [client, port, str(exchanges), str(getinfos)])]
        for label, path in tolvanes:
            cases.append((f"{label} --udp {port} report",
                          [path, "--udp", port, *listen, "report"]))
            cases.append((f"{label} --version", [path, "--version"]))
        cpu = {name: [] for name, _ in cases}
        rss = {name: [] for name, _ in cases}
        # Nothing listens one port up: ICMP port unreachable should end the survey at once.
        silent = [tolvanes[-1][1], "--udp", str(args.port + 1), *listen, "report"]
        silent_wall = []
        for _ in range(args.rounds):
            for name, argv in cases:
                seconds, peak, status = run(measure, argv)
                if status != 0:
                    sys.exit(f"{name}: exit status {status}")
                cpu[name].append(seconds)
                rss[name].append(peak)
            start = time.monotonic()
            _, _, status = run(measure, silent)
            silent_wall.append(time.monotonic() - start)
            if status != 3:
                sys.exit(f"{' '.join(silent)}: exit status {status}, expected 3")
    finally:
        serving.terminate()
        serving.wait()
        os.unlink(log_path)

    base = statistics.median(cpu[cases[0][0]])
    print(f"{args.rounds} interleaved rounds; medians of the child's user+system CPU and peak RSS")
    print(f"{'process':<44} {'CPU ms':>8} {'x libfido2':>10} {'RSS MB':>7}")
    for name, _ in cases:
        median = statistics.median(cpu[name])
        print(f"{name:<44} {median * 1e3:8.2f} {median / base:10.2f} "
              f"{statistics.median(rss[name]) / 1024:7.1f}")
    print(f"{tolvanes[-1][0]} --udp {args.port + 1} report with nothing listening: "
          f"{statistics.median(silent_wall) * 1e3:.1f} ms wall (median), exit status 3")


if __name__ == "__main__":
    main()
