#!/usr/bin/python3
"""The shipped programs, unmodified, on emulated hidraw keys (hidraw_rig.py): one scenario per
run, named on the command line. Exit 0 when it holds, 1 when it does not, 77 when it cannot
run here (ctest shows SKIP).

  rig_scenarios.py --tolvane PATH [--window PATH] --server PATH SCENARIO
"""

import argparse
import json
import os
import pwd
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RIG = os.path.join(HERE, "hidraw_rig.py")
SCHEMA = os.path.join(HERE, "..", "..", "docs", "json.schema.json")
SKIP = 77
# Every program run is bounded: no scenario can hang.
RUN_TIMEOUT_S = 40
# xdotool: wait for the window and give it the focus (then the keys that follow).
_FOCUS_WINDOW = "xdotool search --sync --onlyvisible --name ^Tolvane$ windowfocus --sync"


class Failed(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failed(text)


class Run:
    """One program run, through the rig or directly, with what it printed and did."""

    def __init__(self, status, stdout, stderr, events, seconds):
        self.status, self.stdout, self.stderr = status, stdout, stderr
        self.events, self.seconds = events, seconds

    def first(self, event, **fields):
        for entry in self.events:
            if entry["event"] == event and all(entry.get(k) == v for k, v in fields.items()):
                return entry
        return None

    def count(self, event, **fields):
        return sum(1 for e in self.events
                   if e["event"] == event and all(e.get(k) == v for k, v in fields.items()))


class Scenarios:
    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.TemporaryDirectory(prefix="tolvane-rig-")
        # The testbed is made in it (TMPDIR), and a program run as another user must reach it.
        os.chmod(self.tmp.name, 0o755)

    def rig(self, keys, command, stdin=None, extra=(), env=None, wrapper=()):
        log = os.path.join(self.tmp.name, "rig.jsonl")
        argv = list(wrapper) + [sys.executable, RIG, "--server", self.args.server, "--log", log,
                "--timeout", str(RUN_TIMEOUT_S)]
        for key in keys:
            argv += ["--key", key]
        argv += list(extra) + ["--"] + command
        return self._run(argv, stdin, log, env)

    def direct(self, command, stdin=None):
        return self._run(command, stdin, None, None)

    def _run(self, argv, stdin, log, env):
        shown = " ".join(a for a in argv if a != sys.executable)
        print("$ " + shown)
        started = time.monotonic()
        env = dict(env if env is not None else os.environ)
        # Certificate files and metadata of the user's own stay out of it.
        env.update(TMPDIR=self.tmp.name, XDG_CACHE_HOME=self.tmp.name, TZ="UTC", LC_ALL="C")
        process = subprocess.run(argv, input=stdin, capture_output=True, text=True,
                                 timeout=RUN_TIMEOUT_S + 20, env=env)
        seconds = time.monotonic() - started
        events = []
        if log is not None and os.path.exists(log):
            with open(log, encoding="utf-8") as handle:
                events = [json.loads(line) for line in handle]
        print(process.stdout, end="")
        print(process.stderr, end="")
        print("[exit %d, %.2f s]" % (process.returncode, seconds))
        return Run(process.returncode, process.stdout, process.stderr, events, seconds)

    # -- scenarios ----------------------------------------------------------------------------

    def same_as_demo(self):
        """Survey and both fetches through hidraw give the lists of --demo (the name row aside)."""
        tolvane = self.args.tolvane
        for command, stdin in ((["report"], None),
                               (["fetch", "fido2", "--yes", "--pin-stdin"], "123456\n"),
                               (["fetch", "u2f", "--yes"], None)):
            through = self.rig(["demo"], [tolvane] + command, stdin)
            demo = self.direct([tolvane] + command + ["--demo"], stdin)
            check(through.status == 0, "%s: exit %d through the rig" % (command, through.status))
            check(demo.status == 0, "%s: exit %d with --demo" % (command, demo.status))
            check(_comparable(through.stdout) == _comparable(demo.stdout),
                  "%s: the lists differ from --demo's" % command)
            check(through.first("open", node="/dev/hidraw0") is not None,
                  "the program never opened /dev/hidraw0")

    def composite(self):
        """Only the composite key's FIDO interface is taken; no keyboard is ever opened."""
        run = self.rig(["demo@composite", "none@keyboard"], [self.args.tolvane, "report"])
        check(run.status == 0, "exit %d" % run.status)
        check("Tolvane Rig OTP+FIDO+CCID" in run.stdout, "the composite key was not surveyed")
        plug = [e for e in run.events if e["event"] == "plug"]
        composite_nodes, keyboard_nodes = plug[0]["nodes"], plug[1]["nodes"]
        # The composite key's nodes: its keyboard (interface 0), then its FIDO interface.
        check(run.count("open", node=composite_nodes[1]) > 0, "the FIDO node was not opened")
        for node in [composite_nodes[0]] + keyboard_nodes:
            check(run.count("open", node=node) == 0, "%s (a keyboard) was opened" % node)

    def permission(self):
        """A 0600 node of another user: the permission diagnosis lines, exit 1."""
        user = _unprivileged_user()
        if user is None:
            print("SKIP: no unprivileged user to run the program as (run as root, with a user "
                  "such as nobody)")
            return SKIP
        run = self.rig(["demo,mode=0600"], [self.args.tolvane, "report"],
                       extra=["--as-user", user])
        check(run.status == 1, "exit %d, not 1" % run.status)
        check("No FIDO key found." in run.stderr, "no 'No FIDO key found.'")
        check(re.search(r"^/dev/hidraw0: permission denied: your user may not open it",
                        run.stderr, re.M), "no permission line for /dev/hidraw0")
        check(re.search(r"^  /dev/hidraw0 is root:root mode 0600; you \(%s\)" % user,
                        run.stderr, re.M), "no line on the node's owner and mode")

    def unplug_mid_survey(self):
        """A key pulled out during the survey: "The key was removed.", exit 3, on the removal;
        never the rows so far as a whole report."""
        cases = (("after INIT, at the first request", "unplug-at-write=2"),
                 ("after INIT and three queries", "unplug-at-write=5"),
                 ("during the vendor queries' answers", "unplug-after-answers=4"),
                 ("during getInfo's answer", "unplug-after-answers=12"))
        for name, option in cases:
            print("-- " + name)
            run = self.rig(["demo," + option], [self.args.tolvane, "report"])
            check(run.status == 3, "%s: exit %d, not 3" % (name, run.status))
            check("The key was removed." in run.stderr, "%s: no 'The key was removed.'" % name)
            unplugged, ended = run.first("unplug"), run.first("exit")
            check(unplugged is not None and ended is not None, "%s: no unplug or exit" % name)
            # Latency is measured by the bench and printed here; the check only tells the removal
            # noticed apart from the 10 s silence bound.
            print("   %.0f ms from the unplug to the end" % (ended["t"] - unplugged["t"]))
            check(ended["t"] - unplugged["t"] < 5000,
                  "%s: %.0f ms from the unplug to the end" % (name, ended["t"] - unplugged["t"]))

    def unplug_touch_wait(self):
        """A key pulled out while a fetch waits for its touch: the wait ends at once, exit 3."""
        run = self.rig(["demo,no-pin,touch=20000,unplug-on-touch"],
                       [self.args.tolvane, "fetch", "fido2", "--yes"])
        check(run.status == 3, "exit %d, not 3" % run.status)
        unplugged, ended = run.first("unplug"), run.first("exit")
        check(unplugged is not None, "the key never asked for a touch")
        print("   %.0f ms from the unplug to the end" % (ended["t"] - unplugged["t"]))
        # Far below the 20 s touch wait and the 10 s silence bound: the removal ended it.
        check(ended["t"] - unplugged["t"] < 5000,
              "%.0f ms from the unplug to the end" % (ended["t"] - unplugged["t"]))

    def unplug_at_pin(self):
        """A key pulled out during the PIN exchange of a fetch reads as at every other step:
        "The key was removed.", exit 3."""
        run = self.rig(["demo,unplug-at-client-pin"],
                       [self.args.tolvane, "fetch", "fido2", "--yes", "--pin-stdin"], "123456\n")
        check(run.first("unplug") is not None, "the fetch never reached the PIN exchange")
        check(run.status == 3, "exit %d, not 3" % run.status)
        check("The key was removed." in run.stderr, "no 'The key was removed.'")
        check("Unknown Error" not in run.stderr, "'Unknown Error' for a removed key")

    def devices_all(self):
        """devices --all shows each state: accepted, other maker, permission denied, gone."""
        user = _unprivileged_user()
        if user is None:
            print("SKIP: the permission state needs the program run as an unprivileged user")
            return SKIP
        run = self.rig(["demo,mode=0666", "none@other-maker,mode=0666", "demo,mode=0600",
                        "demo,mode=0666,no-node"],
                       [self.args.tolvane, "devices", "--all"], extra=["--as-user", user])
        check(run.status == 0, "exit %d" % run.status)
        rows = {line.split("|")[2].strip(): line.split("|")[3].strip()
                for line in run.stdout.splitlines()[1:] if line.count("|") >= 4}
        expected = {"/dev/hidraw0": "accepted", "/dev/hidraw1": "other maker",
                    "/dev/hidraw2": "permission denied", "/dev/hidraw3": "gone"}
        check(rows == expected, "states %r, not %r" % (rows, expected))

    def window_hotplug(self):
        """The window re-surveys once per plug and per unplug, each after its event, and closes
        the handles of the key that went."""
        if self.args.window is None:
            print("SKIP: no window program in this build")
            return SKIP
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TOLVANE_TRACE="1")
        run = self.rig(["demo", "demo,absent"], [self.args.window],
                       extra=["--at", "4000:plug:1", "--at", "7000:unplug:1",
                              "--stop-after", "10000"], env=env)
        plug = run.first("plugging", key=1)
        unplug = run.first("unplug", key=1)
        check(plug is not None and unplug is not None, "the second key never came and went")
        starts = _trace_times(run, "GetDeviceState start...")
        check(len(starts) == 3, "%d surveys, not 3 (start, plug, unplug)" % len(starts))
        for event, started in ((plug, starts[1]), (unplug, starts[2])):
            print("   a survey %.0f ms after the %s" % (started - event["t"], event["event"]))
            # Each survey answers its own event: it starts after it and before the next (3 s on).
            check(0 <= started - event["t"] < 3000,
                  "a survey %.0f ms after the %s" % (started - event["t"], event["event"]))
        second = run.first("plug", key=1)["nodes"][0]
        _check_released(run, second, starts[2])


    def _can_drive_window(self):
        """Whether the window can be run and driven here; says why not."""
        if self.args.window is None:
            print("SKIP: no window program in this build")
            return False
        if not (_which("xvfb-run") and _which("xdotool")):
            print("SKIP: xvfb-run and xdotool are needed (scripts/install-deps.sh installs them)")
            return False
        return True

    def _drive_window(self, keys, timeline, stop_after):
        """The window on `keys` under its own X server, with the rig's `timeline` (--at items)."""
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", TOLVANE_TRACE="1")
        extra = [arg for item in timeline for arg in ("--at", item)]
        # The X authority file lives in the scenario's own folder: xvfb-run then makes no folder
        # of its own, whose removal at the end failed now and then on a loaded machine (exit 5,
        # "problem while cleaning up temporary directory") after the window had done its part.
        self.displays = getattr(self, "displays", 0) + 1
        authority = os.path.join(self.tmp.name, "Xauthority-%d" % self.displays)
        return self.rig(keys, [self.args.window], extra=extra + ["--stop-after", str(stop_after)],
                        env=env, wrapper=["xvfb-run", "-a", "-f", authority, "-s",
                                          "-screen 0 1280x1024x24 -nolisten tcp"])

    def window_touch_unplug(self):
        """The window's FIDO2 fetch waits for a touch and the key is pulled out: the wait ends at
        once (the exchange sees the removal), the window stays up, and once its
        message is dismissed it surveys again and holds nothing of the gone key open."""
        if not self._can_drive_window():
            return SKIP
        # Key > Fetch FIDO2 certificates, OK to the question; Return again closes the message.
        run = self._drive_window(["demo,no-pin,touch=20000,unplug-on-touch"],
                                 ["3000:exec:%s key alt+k" % _FOCUS_WINDOW,
                                  "3700:exec:xdotool key f",
                                  "4700:exec:xdotool key Return",
                                  "7500:exec:xdotool key Return"], stop_after=11000)
        unplug = run.first("unplug")
        check(unplug is not None, "the fetch never reached the touch wait")
        noticed = [t for t in _trace_times(
            run, "ExchangeMessage: a read or write failed; the key was removed") if t >= unplug["t"]]
        if noticed:
            print("   the removal noticed %.0f ms after the unplug" % (noticed[0] - unplug["t"]))
        # Far below the 20 s touch wait: the removal, not a timeout, ended it.
        check(noticed and noticed[0] - unplug["t"] < 5000, "the wait did not end on the removal")
        check(run.status == 128 + 15, "the window did not last until it was closed (exit %d)"
              % run.status)
        after = [t for t in _trace_times(run, "GetDeviceState start...") if t > unplug["t"]]
        check(after, "no survey after the unplug: the fetch job never ended")
        _check_released(run, "/dev/hidraw0", after[0])

    def window_keys(self):
        """Two keys in the window: the Key menu's second key is surveyed; a key that arrives is
        shown though it enumerates first; when the shown key goes the window moves to the
        other."""
        if not self._can_drive_window():
            return SKIP
        # Key > 2 (the second key); key 0 goes (another key), comes back, goes (the shown key).
        run = self._drive_window(["demo", "demo"],
                                 ["3000:exec:%s key alt+k" % _FOCUS_WINDOW,
                                  "3700:exec:xdotool key 2",
                                  "6500:unplug:0", "9500:plug:0", "12500:unplug:0"],
                                 stop_after=15500)
        surveyed = [e["line"].rsplit(" ", 1)[1] for e in run.events
                    if e["event"] == "stderr"
                    and e["line"].startswith("GetDeviceState: surveying ")]
        print("   surveyed in turn: %s" % " ".join(surveyed))
        plugs = [e for e in run.events if e["event"] == "plug" and e["key"] == 0]
        check(len(plugs) == 2, "key 0 was plugged %d times, not twice" % len(plugs))
        # Back under a new node, but on USB port 1 it still enumerates before key 1: the ids,
        # the same for both, would take the last match.
        back = plugs[1]["nodes"][0]
        expected = ["/dev/hidraw0",  # at start: the first key
                    "/dev/hidraw1",  # chosen in the Key menu
                    "/dev/hidraw1",  # the other key went: the shown one stays
                    back,            # it came back: the arrived key is shown
                    "/dev/hidraw1"]  # the shown key went: the window moves to the other
        check(surveyed == expected, "surveyed %r, not %r" % (surveyed, expected))
        check(run.status == 128 + 15, "the window did not last until it was closed (exit %d)"
              % run.status)

    def two_keys(self):
        """Two keys: devices numbers both, --device takes each by number and by path, an
        ambiguous --device lists both and exits 2, and report --each-key --json gives the
        schema's two reports in order."""
        tolvane = self.args.tolvane
        run = self.rig(["demo", "demo"], [tolvane, "devices"])
        check(run.status == 0, "devices: exit %d" % run.status)
        numbered = [(line.split("|")[0].strip(), line.split("|")[1].strip())
                    for line in run.stdout.splitlines()[1:] if "|" in line]
        check(numbered == [("1", "/dev/hidraw0"), ("2", "/dev/hidraw1")],
              "devices listed %r" % numbered)

        for choice, node in (("1", "/dev/hidraw0"), ("2", "/dev/hidraw1"),
                             ("/dev/hidraw1", "/dev/hidraw1"), ("/dev/hidraw0", "/dev/hidraw0")):
            run = self.rig(["demo", "demo"], [tolvane, "report", "--json", "--device", choice])
            check(run.status == 0, "--device %s: exit %d" % (choice, run.status))
            surveyed = json.loads(run.stdout)["key"]["path"]
            check(surveyed == node, "--device %s surveyed %s, not %s" % (choice, surveyed, node))

        run = self.rig(["demo", "demo"], [tolvane, "report", "--device", "1915:521F"])
        check(run.status == 2, "an ambiguous --device: exit %d, not 2" % run.status)
        check("/dev/hidraw0" in run.stderr and "/dev/hidraw1" in run.stderr,
              "the candidates are not listed")
        check(run.stdout == "", "an ambiguous --device still printed a report")

        run = self.rig(["demo", "demo"], [tolvane, "report", "--each-key", "--json"])
        check(run.status == 0, "--each-key: exit %d" % run.status)
        reports = _valid_json(run.stdout)
        check(isinstance(reports, list) and len(reports) == 2, "not an array of two reports")
        paths = [report["key"]["path"] for report in reports]
        check(paths == ["/dev/hidraw0", "/dev/hidraw1"], "reports of %r" % paths)
        check(all(not report["messages"] for report in reports), "a report holds a failure")

    def each_key_unplug(self):
        """A key pulled out during report --each-key: the other report is whole, the pulled
        key's says it was removed, and the status is the worst one (3)."""
        tolvane = self.args.tolvane
        whole = self.rig(["demo"], [tolvane, "report", "--json"])
        check(whole.status == 0, "one key: exit %d" % whole.status)
        run = self.rig(["demo", "demo,unplug-after-answers=12"],
                       [tolvane, "report", "--each-key", "--json-lines"])
        check(run.status == 3, "exit %d, not 3" % run.status)
        lines = run.stdout.splitlines()
        check(len(lines) == 2, "%d lines, not 2" % len(lines))
        first, pulled = (_valid_json(line) for line in lines)
        check(first["messages"] == [], "the key left in has messages %r" % first["messages"])
        check(first["lists"] == json.loads(whole.stdout)["lists"],
              "the key left in has not the whole report of a key surveyed alone")
        check({"kind": "warning", "text": "The key was removed."} in pulled["messages"],
              "the pulled key's report does not say it was removed: %r" % pulled["messages"])
        check("tolvane: key 2: warning: The key was removed." in run.stderr,
              "stderr does not name the pulled key")

    def several_udp(self):
        """--udp given twice: one key per endpoint, each answering on its own --udp-listen;
        devices lists both, and report --each-key surveys both."""
        servers = [subprocess.Popen([self.args.server], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True) for _ in range(2)]
        try:
            ports = [int(server.stdout.readline().split()[1]) for server in servers]
            udp = []
            for port in ports:
                udp += ["--udp", "127.0.0.1:%d" % port, "--udp-listen", str(_free_udp_port())]
            run = self.direct([self.args.tolvane, "devices", "--json"] + udp)
            check(run.status == 0, "devices: exit %d" % run.status)
            listed = [(d["number"], d["path"]) for d in _valid_json(run.stdout)["devices"]]
            want = [(i + 1, "udp:127.0.0.1:%d" % port) for i, port in enumerate(ports)]
            check(listed == want, "devices %r, not %r" % (listed, want))
            run = self.direct([self.args.tolvane, "report", "--each-key", "--json"] + udp)
            check(run.status == 0, "--each-key: exit %d" % run.status)
            paths = [report["key"]["path"] for report in _valid_json(run.stdout)]
            check(paths == [path for _, path in want], "reports of %r" % paths)
        finally:
            for server in servers:
                server.stdin.close()
                server.wait(timeout=10)


def _free_udp_port():
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _valid_json(text):
    """`text` as one JSON document that docs/json.schema.json accepts."""
    import jsonschema
    with open(SCHEMA, encoding="utf-8") as handle:
        schema = json.load(handle)
    document = json.loads(text)
    jsonschema.validate(document, schema)
    return document


def _check_released(run, node, since):
    """The program held `node` open before `since` (ms) and holds nothing of it by the end."""
    held = [e for e in run.events if e["event"] == "held"]
    check(any(e["nodes"].get(node) for e in held if e["t"] < since),
          "%s was never seen open" % node)
    last = [e for e in held if e["t"] > since + 500]
    check(last and not last[-1]["nodes"].get(node),
          "%s still open at the end: %r" % (node, last[-1]["nodes"] if last else None))


def _which(program):
    return any(os.access(os.path.join(d, program), os.X_OK)
               for d in os.environ.get("PATH", "").split(os.pathsep))


def _trace_times(run, text):
    """The rig times (ms) at which the program wrote the line `text` on standard error."""
    return [e["t"] for e in run.events if e["event"] == "stderr" and e["line"] == text]


# What differs between two runs of the simulated key whatever the path: its fresh certificates'
# random bytes and the temporary file names (masked as tests/app/cli_golden.sh does).
_RANDOM = ((re.compile(r"f1d0[A-Za-z0-9]{6}\.cer"), "f1d0XXXXXX.cer"),
           (re.compile(r"^(Public key\s*\|\s*)[0-9A-F ]+$"), r"\1<random>"),
           (re.compile(r"^(Base64 encode\s*\|\s*)[A-Za-z0-9+/=]+$"), r"\1<random>"))


def _comparable(text):
    """The lists without the device name row (the USB product string) and the random bytes."""
    lines = []
    for line in text.splitlines():
        if line.startswith("Device name"):
            continue
        for pattern, replacement in _RANDOM:
            line = pattern.sub(replacement, line)
        lines.append(line)
    return lines


def _unprivileged_user():
    if os.geteuid() != 0:
        return None
    for name in ("nobody", "daemon"):
        try:
            pwd.getpwnam(name)
            return name
        except KeyError:
            continue
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolvane", required=True)
    parser.add_argument("--window")
    parser.add_argument("--server", required=True)
    parser.add_argument("scenario")
    args = parser.parse_args()
    scenarios = Scenarios(args)
    method = getattr(scenarios, args.scenario.replace("-", "_"), None)
    if method is None or args.scenario.startswith("_"):
        parser.error("unknown scenario %s" % args.scenario)
    try:
        status = method()
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    if status == SKIP:
        return SKIP
    print("passed: %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
