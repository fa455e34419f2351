#!/usr/bin/env python3
"""Plays each committed recording back and compares the four lists with those the live run
printed while it was recorded (NAME.live.json beside NAME.jsonl).

recordings.json names the command of each recording and, for a session whose PIN exchange the
recording left out, the lists that cannot come back: those must show what the survey alone
shows (the list of the recording named in "as") and the program must say what it left out.

    replay_check.py TOLVANE RECORDINGS_DIR
"""
import json
import os
import subprocess
import sys


def lists_of(text, what):
    try:
        return json.loads(text)["lists"]
    except (ValueError, KeyError) as error:
        raise SystemExit(f"{what}: no lists in the output ({error})")


def main():
    tolvane, directory = sys.argv[1], sys.argv[2]
    with open(os.path.join(directory, "recordings.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    live = {}
    for name in manifest:
        with open(os.path.join(directory, name + ".live.json"), encoding="utf-8") as f:
            live[name] = lists_of(f.read(), name + ".live.json")
    failures = 0
    for name, case in manifest.items():
        before = failures
        recording = os.path.join(directory, name + ".jsonl")
        run = subprocess.run([tolvane, "--replay", recording] + case["args"],
                             input=case.get("stdin", ""), capture_output=True, text=True,
                             timeout=120, check=False)
        if run.returncode != case.get("exit", 0):
            print(f"{name}: exit status {run.returncode}, expected {case.get('exit', 0)}\n"
                  f"{run.stderr}")
            failures += 1
            continue
        replayed = lists_of(run.stdout, name)
        if sorted(replayed) != sorted(live[name]):
            print(f"{name}: lists {sorted(replayed)}, expected {sorted(live[name])}")
            failures += 1
            continue
        left_out = case.get("notReplayed", {})
        for list_id, rows in live[name].items():
            expected = rows
            if list_id in left_out:
                expected = live[left_out[list_id]["as"]][list_id]
                if left_out[list_id]["why"] not in run.stderr:
                    print(f"{name}: list {list_id} was not replayed, and standard error does not"
                          f" say so:\n{run.stderr}")
                    failures += 1
            if replayed[list_id] != expected:
                print(f"{name}: list {list_id} differs")
                for row in expected:
                    if row not in replayed[list_id]:
                        print(f"  missing  {row}")
                for row in replayed[list_id]:
                    if row not in expected:
                        print(f"  extra    {row}")
                failures += 1
        print(f"{name}: {'ok' if failures == before else 'FAILED'} "
              f"({sum(len(rows) for rows in replayed.values())} rows)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
