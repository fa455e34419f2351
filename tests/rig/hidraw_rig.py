#!/usr/bin/python3
"""The hidraw rig: runs a program against emulated USB FIDO keys.

  hidraw_rig.py [options] --key KEY [--key KEY ...] -- PROGRAM [ARGS...]

Builds a umockdev testbed holding one USB device per --key (sysfs as the kernel shows it, and a
/dev/hidrawN for each HID interface), puts a key implementation behind the FIDO interface of
each, runs PROGRAM in it (hidapi's hidraw backend and libudev see the emulated devices; the
program is not changed) and exits with its status.

A KEY is BACKEND[@TOPOLOGY][,OPTION...]:
  BACKEND   demo | replay:FILE | udp:[HOST:]PORT | none        (rig_keys.py)
  TOPOLOGY  a file of tests/rig/topologies (fido-only, composite, report-id, other-maker,
            keyboard) or a path; default fido-only
  OPTION    touch=MS         the simulated key waits MS for a touch
            no-pin           the simulated key has no PIN
            absent           not plugged at the start (plug it with --at)
            mode=OCTAL       the node's mode (owner root), e.g. mode=0600
            unplug-at-write=N      the key is pulled out when the program writes its Nth
                                   report to it: that write fails with ENODEV
            unplug-after-answers=N the key is pulled out once N of its reports were delivered
            unplug-on-touch  the key is pulled out when it first asks for a touch
            unplug-at-client-pin   the key is pulled out when the program writes the first
                                   packet of its first authenticatorClientPIN request
            no-node          the device is in sysfs but its /dev node is gone (pulled out
                             between enumeration and open)

Pulling a key out: its nodes fail every read and write with ENODEV at once (a waiting read
wakes), then the remove uevents follow, children first, and the devices leave sysfs.
"""

import argparse
import json
import os
import pwd
import shlex
import signal
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import gi  # noqa: E402

gi.require_version("UMockdev", "1.0")
from gi.repository import GLib, UMockdev  # noqa: E402

import rig_keys  # noqa: E402
import rig_node  # noqa: E402
import rig_topology  # noqa: E402

PRELOAD = "libumockdev-preload.so.0"
# Between a node failing its reads and writes and the remove uevents, as with a real unplug.
REMOVE_UEVENT_DELAY_MS = 20
HELD_INTERVAL_MS = 250


def say(text):
    sys.stderr.write("hidraw-rig: %s\n" % text)
    sys.stderr.flush()


class KeyRequest:
    def __init__(self, text):
        head, *options = text.split(",")
        self.backend, _, topology = head.partition("@")
        if self.backend.startswith("replay:") and "@" in head:
            self.backend, _, topology = head.rpartition("@")
        self.topology_name = topology or "fido-only"
        self.options = {}
        for option in options:
            name, _, value = option.partition("=")
            self.options[name] = value


class Rig:
    def __init__(self, args):
        self.args = args
        self.start = time.monotonic()
        self.log_file = open(args.log, "w", encoding="utf-8") if args.log else None
        self.testbed = UMockdev.Testbed.new()
        self.used_minors = set()
        self.hid_serial = 0
        self.keys = []  # dicts: request, topology, device (PluggedDevice or None), nodes, key
        self.departed = []  # the nodes of keys pulled out
        self.program = None
        self.status = None
        self.loop = GLib.MainLoop()
        root = os.path.dirname(os.path.dirname(HERE))
        self.server = args.server or rig_keys.find_server(
            [os.environ.get("TOLVANE_RIG_BUILD", ""), os.path.join(root, "build-test"),
             os.path.join(root, "build")])

    # -- log ----------------------------------------------------------------------------------

    def log(self, event, **fields):
        if self.log_file is None:
            return
        fields.update(t=round((time.monotonic() - self.start) * 1000, 1), event=event)
        self.log_file.write(json.dumps(fields) + "\n")
        self.log_file.flush()

    # -- devices ------------------------------------------------------------------------------

    def _free_minor(self):
        minor = 0
        while minor in self.used_minors:
            minor += 1
        self.used_minors.add(minor)
        return minor

    def _next_hid_serial(self):
        self.hid_serial += 1
        return self.hid_serial

    def add_key(self, request):
        entry = {"request": request,
                 "topology": rig_topology.load_topology(request.topology_name),
                 "device": None, "nodes": [], "key": None, "writes": 0, "answers": 0}
        entry["index"] = len(self.keys)
        self.keys.append(entry)
        if "absent" not in request.options:
            self.plug(entry)
        return entry

    def plug(self, entry):
        if entry["device"] is not None:
            return
        request = entry["request"]
        port = entry["index"] + 1
        # Each device added sends its own "add" uevent: the first goes out now.
        self.log("plugging", key=entry["index"])
        device = rig_topology.plug(self.testbed, entry["topology"], port, self._next_hid_serial,
                                   self._free_minor)
        entry["device"] = device
        entry["key"] = rig_keys.make_key(request.backend, request.options, self.server)
        entry["writes"] = entry["answers"] = 0
        usb = entry["topology"]["usb"]
        for interface, _syspath, devnode, name, phys in device.nodes:
            serves = interface.get("key", False)
            node = rig_node.HidrawNode(
                self.testbed, devnode, interface["descriptor_bytes"], int(usb["idVendor"], 16),
                int(usb["idProduct"], 16), name, phys, usb.get("serial", ""),
                self._written(entry) if serves else (lambda _node, _data: None), self.log)
            node.terminal = os.path.realpath(os.path.join(self.testbed.get_root_dir(),
                                                          devnode.lstrip("/")))
            if serves:
                entry["key"].attach(node)
            entry["nodes"].append(node)
            if "no-node" in request.options:
                # In sysfs, but its node already gone: pulled out between enumeration and open.
                os.unlink(os.path.join(self.testbed.get_root_dir(), devnode.lstrip("/")))
            elif "mode" in request.options:
                target = os.path.realpath(os.path.join(self.testbed.get_root_dir(),
                                                       devnode.lstrip("/")))
                os.chown(target, 0, 0)
                os.chmod(target, int(request.options["mode"], 8))
        entry["key"].on_answer = self._answered(entry)
        self.log("plug", key=entry["index"], nodes=[n.devnode for n in entry["nodes"]])

    def _written(self, entry):
        limit = int(entry["request"].options.get("unplug-at-write", 0))
        at_client_pin = "unplug-at-client-pin" in entry["request"].options

        def written(node, packet):
            entry["writes"] += 1
            if limit and entry["writes"] >= limit:
                self.unplug(entry)
                return
            # Channel, CTAPHID CBOR, two length bytes, then the CTAP2 command byte.
            if at_client_pin and len(packet) > 7 and packet[4] == rig_keys.CBOR and \
                    packet[7] == rig_keys.CLIENT_PIN:
                self.unplug(entry)
                return
            entry["key"].send(packet)
        return written

    def _answered(self, entry):
        options = entry["request"].options
        limit = int(options.get("unplug-after-answers", 0))

        def answered(packet):
            entry["answers"] += 1
            if "unplug-on-touch" in options and packet[4] == rig_keys.KEEPALIVE and \
                    packet[7] == rig_keys.STATUS_UPNEEDED:
                self.unplug(entry)
            elif limit and entry["answers"] > limit:
                self.unplug(entry)
        return answered

    def unplug(self, entry):
        device = entry["device"]
        if device is None:
            return
        entry["device"] = None
        for node in entry["nodes"]:
            node.vanish()
        self.log("unplug", key=entry["index"])
        nodes = entry["nodes"]
        entry["nodes"] = []
        key = entry["key"]
        entry["key"] = None
        GLib.timeout_add(REMOVE_UEVENT_DELAY_MS, self._remove, device, nodes, key)

    def _remove(self, device, nodes, key):
        for path in device.uevent_paths():
            self.testbed.uevent(path, "remove")
        self.log("removed", paths=device.uevent_paths())
        # The nodes stay attached, failing every call, until the program closes what it holds
        # open (the log shows when); their minors are not given out again in this run.
        self.departed += nodes
        for path in device.uevent_paths():
            self.testbed.remove_device(path)
        key.close()
        return False

    # -- the program --------------------------------------------------------------------------

    def program_environment(self):
        env = dict(os.environ)
        env["UMOCKDEV_DIR"] = self.testbed.get_root_dir()
        if PRELOAD not in env.get("LD_PRELOAD", ""):
            env["LD_PRELOAD"] = ":".join(p for p in (PRELOAD, env.get("LD_PRELOAD")) if p)
        # A sanitized program under a preloaded library: ASan would refuse to start.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = ":".join(p for p in (asan, "verify_asan_link_order=0") if p)
        return env

    def run(self, command):
        for text in self.args.key:
            self.add_key(KeyRequest(text))
        for event in self.args.at:
            when, action, what = event.split(":", 2)
            GLib.timeout_add(int(when), self._timeline, action, what)
        prefix = []
        if self.args.as_user:
            user = pwd.getpwnam(self.args.as_user)
            # The testbed must be readable to that user, as sysfs and /dev are.
            for directory, _subdirs, files in os.walk(self.testbed.get_root_dir()):
                os.chmod(directory, 0o755)
                for name in files:
                    path = os.path.join(directory, name)
                    if stat.S_ISSOCK(os.lstat(path).st_mode):
                        os.chmod(path, 0o777)  # the ioctl sockets behind the nodes
            prefix = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                      "--clear-groups", "--"]
        self.log("start", command=command)
        # With a log, standard error passes through the rig, each line logged with its time.
        self.program = subprocess.Popen(prefix + command, env=self.program_environment(),
                                        stderr=subprocess.PIPE if self.log_file else None)
        self.stderr_open = self.log_file is not None
        if self.stderr_open:
            self.stderr_rest = b""
            GLib.io_add_watch(self.program.stderr.fileno(), GLib.IO_IN | GLib.IO_HUP,
                              self._stderr)
        GLib.child_watch_add(GLib.PRIORITY_DEFAULT, self.program.pid, self._ended)
        GLib.timeout_add(HELD_INTERVAL_MS, self._held)
        if self.args.stop_after:
            GLib.timeout_add(self.args.stop_after, self._stop)
        GLib.timeout_add(int(self.args.timeout * 1000), self._timed_out)
        self.loop.run()
        return self.status

    def _held(self):
        """Logs how many descriptors the program holds on each node (the terminal behind it),
        every HELD_INTERVAL_MS: what a node pulled out still has open shows there."""
        if self.program is None or self.program.poll() is not None:
            return False
        terminals = {n.terminal: n.devnode
                     for n in self.departed + [n for e in self.keys for n in e["nodes"]]}
        held = {}
        for pid in _descendants(self.program.pid):
            try:
                for fd in os.listdir("/proc/%d/fd" % pid):
                    target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                    if target in terminals:
                        held[terminals[target]] = held.get(terminals[target], 0) + 1
            except OSError:
                continue
        self.log("held", nodes=held)
        return True

    def _stderr(self, fd, _condition):
        data = os.read(fd, 65536)
        sys.stderr.buffer.write(data)
        sys.stderr.flush()
        lines = (self.stderr_rest + data).split(b"\n")
        self.stderr_rest = lines.pop()
        for line in lines:
            self.log("stderr", line=line.decode("utf-8", "replace"))
        if not data:
            self.stderr_open = False
            self._finish_if_done()
            return False
        return True

    def _timeline(self, action, what):
        if action == "plug":
            self.plug(self.keys[int(what)])
        elif action == "unplug":
            self.unplug(self.keys[int(what)])
        elif action == "exec":
            # A command of the user's (xdotool pressing keys in a window), outside the testbed.
            env = dict(os.environ)
            env["LD_PRELOAD"] = ":".join(
                p for p in env.get("LD_PRELOAD", "").split(":") if p and PRELOAD not in p)
            self.log("exec", command=what)
            subprocess.Popen(shlex.split(what), env=env, stdin=subprocess.DEVNULL)
        else:
            say("unknown action '%s'" % action)
        return False

    def _stop(self):
        if self.program.poll() is None:
            self.log("stop")
            self.program.send_signal(signal.SIGTERM)
        return False

    def _timed_out(self):
        if self.program.poll() is None:
            say("the program ran past %g s: killed" % self.args.timeout)
            self.log("timeout")
            self.program.kill()
            self.timed_out = True
        return False

    def _ended(self, _pid, wait_status):
        self.program.returncode = 0  # reaped by GLib
        if os.WIFEXITED(wait_status):
            self.status = os.WEXITSTATUS(wait_status)
        else:
            self.status = 128 + os.WTERMSIG(wait_status)
        if getattr(self, "timed_out", False):
            self.status = 124
        self.log("exit", status=self.status)
        self.exited = True
        self._finish_if_done()

    def _finish_if_done(self):
        if getattr(self, "exited", False) and not getattr(self, "stderr_open", False):
            # Let the last closes, uevents and removals run, then stop.
            GLib.timeout_add(REMOVE_UEVENT_DELAY_MS * 2, self.loop.quit)

    def close(self):
        for node in self.departed + [n for entry in self.keys for n in entry["nodes"]]:
            node.close()
        for entry in self.keys:
            if entry["key"] is not None:
                entry["key"].close()
        if self.log_file:
            self.log_file.close()
        self.testbed.clear()


def _descendants(pid):
    """`pid` and its children's processes, all the way down (setpriv execs; xvfb-run forks)."""
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        try:
            with open("/proc/%d/task/%d/children" % (current, current)) as handle:
                queue += [int(child) for child in handle.read().split()]
        except OSError:
            pass
    return found


def parse(argv):
    parser = argparse.ArgumentParser(
        prog="hidraw-rig", description="Runs a program against emulated USB FIDO keys.",
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("--key", action="append", default=[], metavar="KEY",
                        help="a key: BACKEND[@TOPOLOGY][,OPTION...] (see below)")
    parser.add_argument("--at", action="append", default=[], metavar="MS:ACTION:ARG",
                        help="MS after the start: plug:K or unplug:K (key K, 0 is the first "
                        "--key), or exec:COMMAND (run outside the testbed, e.g. xdotool)")
    parser.add_argument("--as-user", metavar="USER", help="run the program as USER (needs root)")
    parser.add_argument("--stop-after", type=int, metavar="MS",
                        help="send the program SIGTERM after MS (a window)")
    parser.add_argument("--timeout", type=float, default=60, metavar="S",
                        help="kill the program after S seconds (exit 124); default 60")
    parser.add_argument("--log", metavar="FILE", help="write every event as a JSON line")
    parser.add_argument("--server", metavar="PATH", help="the rig_key_server program")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    if args.command[:1] == ["--"]:
        args.command = args.command[1:]
    if not args.command:
        parser.error("no program given (put it after --)")
    return args


def main(argv):
    # umockdev's testbed works through its preloaded library, in this process too.
    if PRELOAD not in os.environ.get("LD_PRELOAD", ""):
        env = dict(os.environ)
        env["LD_PRELOAD"] = ":".join(p for p in (PRELOAD, env.get("LD_PRELOAD")) if p)
        os.execve(sys.executable, [sys.executable, os.path.abspath(__file__)] + argv, env)
    args = parse(argv)
    rig = Rig(args)
    try:
        status = rig.run(args.command)
    except (RuntimeError, ValueError, OSError) as error:
        say(str(error))
        status = 125
    finally:
        rig.close()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
