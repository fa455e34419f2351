#!/usr/bin/env python3
"""Wall time of `tolvane report --each-key` for 1, 2, 4 and 8 keys.

Each key is the simulated key served over loopback UDP by its own udp_key_server, behind the USB
bus model (--poll-ms, 5 ms by default), so that a survey costs the reports' bus time
as on real hardware rather than the microseconds of loopback. The key counts are run interleaved,
round after round; the median wall time of each is printed with its ratio to one key's.

  each_key_cost.py BENCH_DIR TOLVANE [--rounds N] [--poll-ms MS] [--port P] [--keys 1,2,4,8]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir", help="the build's bench/ folder")
    parser.add_argument("tolvane")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--poll-ms", type=int, default=5)
    parser.add_argument("--port", type=int, default=8131, help="the first key's port")
    parser.add_argument("--listen", type=int, default=7131, help="the first answer port")
    parser.add_argument("--keys", default="1,2,4,8")
    args = parser.parse_args()
    counts = [int(n) for n in args.keys.split(",")]

    server = os.path.join(args.bench_dir, "udp_key_server")
    servers = []
    try:
        for i in range(max(counts)):
            process = subprocess.Popen([server, str(args.port + i), "--poll-ms",
                                        str(args.poll_ms)], stdout=subprocess.PIPE, text=True)
            servers.append(process)
            if process.stdout.readline().strip() != "ready":
                sys.exit("udp_key_server on port %d did not start" % (args.port + i))

        times = {n: [] for n in counts}
        for _ in range(args.rounds):
            for n in counts:
                argv = [args.tolvane, "report", "--each-key", "--json"]
                for i in range(n):
                    argv += ["--udp", "127.0.0.1:%d" % (args.port + i),
                             "--udp-listen", str(args.listen + i)]
                started = time.monotonic()
                run = subprocess.run(argv, capture_output=True, text=True, timeout=120)
                elapsed = time.monotonic() - started
                reports = json.loads(run.stdout) if run.returncode == 0 else []
                if run.returncode != 0 or len(reports) != n:
                    sys.exit("%d keys: exit %d, %d reports\n%s" % (n, run.returncode, len(reports),
                                                                  run.stderr))
                times[n].append(elapsed)
    finally:
        for process in servers:
            process.terminate()
            process.wait()

    base = statistics.median(times[counts[0]])
    print("report --each-key, %d ms USB poll slots, median of %d rounds" % (args.poll_ms,
                                                                           args.rounds))
    print("| keys | wall time | vs %d key |" % counts[0])
    print("|---:|---:|---:|")
    for n in counts:
        median = statistics.median(times[n])
        print("| %d | %.0f ms | %.2fx |" % (n, median * 1000, median / base))


if __name__ == "__main__":
    main()
