#!/usr/bin/env python3
"""What `tolvane mds info` costs on BLOBs the size of the live service's, against a floor.

    mds_info_cost.py BUILD_DIR [RUNS]

Makes the BLOBs with mds_blob_make (signed by a test root made for the run): about 8 MB of
entries with icons, and 30 MB of small numbers. Then runs, RUNS times each, under run_measured
(CPU time and peak resident set of the child alone):
  - tolvane mds info BLOB --mds-root ROOT   (read, verify chain and signature, read the payload)
  - the floor: python3 decoding the payload's base64url and reading it with its json module.
Prints the medians as a Markdown table for docs/performance.md.
"""
import os
import statistics
import subprocess
import sys
import tempfile

FLOOR = (
    "import base64, json, sys\n"
    "text = open(sys.argv[1], 'rb').read().strip()\n"
    "payload = text.split(b'.')[1]\n"
    "payload += b'=' * (-len(payload) % 4)\n"
    "json.loads(base64.urlsafe_b64decode(payload))\n"
)


def measure(build, command, runs):
    cpu, rss = [], []
    for _ in range(runs):
        out = subprocess.run([os.path.join(build, "bench", "run_measured")] + command,
                             capture_output=True, text=True, check=True).stdout.split()
        if out[2] != "0":
            raise SystemExit(f"{command[0]} exited {out[2]}")
        cpu.append(int(out[0]) / 1000.0)
        rss.append(int(out[1]) / 1024.0)
    return statistics.median(cpu), statistics.median(rss)


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tolvane = os.path.join(build, "tolvane")
    python = "/usr/bin/python3"
    print("| BLOB | size (MB) | tolvane CPU (ms) | tolvane peak (MB) | python3 json CPU (ms) "
          "| python3 json peak (MB) | time / floor | peak / file |")
    print("|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as tmp:
        env_cache = os.path.join(tmp, "cache")
        os.environ["XDG_CACHE_HOME"] = env_cache
        for mode, count, label in (("icons", "500", "500 entries with icons"),
                                   ("numbers", "11000", "small numbers")):
            blob = os.path.join(tmp, mode + ".jwt")
            root = os.path.join(tmp, mode + "-root.der")
            subprocess.run([os.path.join(build, "bench", "mds_blob_make"), mode, count, blob, root],
                           check=True, capture_output=True)
            size = os.path.getsize(blob) / 1e6
            ours = measure(build, [tolvane, "mds", "info", blob, "--mds-root", root], runs)
            floor = measure(build, [python, "-c", FLOOR, blob], runs)
            print(f"| {label} | {size:.1f} | {ours[0]:.0f} | {ours[1]:.1f} | {floor[0]:.0f} "
                  f"| {floor[1]:.1f} | {ours[0] / floor[0]:.2f} | {ours[1] / size:.2f} |")


if __name__ == "__main__":
    main()
