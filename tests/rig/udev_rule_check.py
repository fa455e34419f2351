#!/usr/bin/python3
"""The packaged udev rule (data/udev/70-tolvane.rules) run against the hidraw nodes of the rig's
topologies: it must tag uaccess on exactly the FIDO interfaces, never a keyboard beside them or
any other node of the vendor, and add nothing where systemd's 60-fido-id.rules has recognised
the key (ID_FIDO_TOKEN=1) or on removal.

`udevadm test` cannot do this against the rig's testbed. Run under umockdev's library it does
read the emulated sysfs, but the programs its rules start do not: systemd's fido_id, started by
60-fido-id.rules, fails with "Failed to get current device from environment", and so would this
rule's PROGRAM. It also writes into the real machine (/run/udev/data, /dev/char), and it reads
rules only from the system's rules directories. So the rule is evaluated here, line by line with
udev's semantics for the keys it uses (any other key fails the check), and its PROGRAM is run
for real on a sysfs tree holding each node's report descriptor.

  udev_rule_check.py RULES_FILE
"""

import fnmatch
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import rig_topology  # noqa: E402

TOPOLOGIES = ("fido-only", "composite", "report-id", "other-maker", "keyboard")
KEY = re.compile(r'\s*([A-Z_]+)(?:\{([A-Za-z_]+)\})?\s*(==|!=|\+=|=)\s*"((?:[^"\\]|\\.)*)"\s*(?:,|$)')


def parse(path):
    """The rule lines as lists of (key, attribute, operator, value)."""
    rules = []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            keys, position = [], 0
            while position < len(line):
                match = KEY.match(line, position)
                if match is None:
                    raise SystemExit("%s:%d: cannot read '%s'" % (path, number, line[position:]))
                keys.append(match.groups())
                position = match.end()
            rules.append(keys)
    return rules


def run(rules, sys_root, devpath, action, env):
    """udev's processing of one event: returns the tags and the properties the rules set."""
    env = dict(env)
    tags = set()
    labels = {keys[0][3]: i for i, keys in enumerate(rules) if keys[0][0] == "LABEL"}
    i = 0
    while i < len(rules):
        keys, result, matched, goto = rules[i], None, True, None
        actions = []
        for key, attribute, operator, value in keys:
            if key in ("ACTION", "SUBSYSTEM", "ENV", "RESULT") and operator in ("==", "!="):
                actual = {"ACTION": action, "SUBSYSTEM": "hidraw", "RESULT": result}.get(key)
                if key == "ENV":
                    actual = env.get(attribute, "")
                hit = actual is not None and fnmatch.fnmatchcase(actual, value)
                if hit != (operator == "=="):
                    matched = False
                    break
            elif key == "PROGRAM":
                command = value.replace("%p", devpath).replace("/sys/", sys_root + "/sys/")
                process = subprocess.run(shlex.split(command), capture_output=True, text=True)
                if process.returncode != 0:
                    matched = False
                    break
                result = process.stdout.rstrip("\n")
            elif key in ("ENV", "TAG") and operator in ("=", "+="):
                actions.append((key, attribute, value))
            elif key == "GOTO":
                goto = value
            elif key == "LABEL":
                pass
            else:
                raise SystemExit("unknown key %s%s in the rule" % (key, operator))
        if matched:
            for key, attribute, value in actions:
                if key == "ENV":
                    env[attribute] = value
                else:
                    tags.add(value)
            if goto is not None:
                i = labels[goto]
                continue
        i += 1
    return tags, env


def main():
    rules_file = sys.argv[1]
    rules = parse(rules_file)
    with open(rules_file, encoding="utf-8") as handle:
        text = "".join(line for line in handle if not line.lstrip().startswith("#"))
    failures = []
    if "idVendor" in text or "idProduct" in text:
        failures.append("the rule matches vendor or product ids: it would grant every node")
    with tempfile.TemporaryDirectory() as sys_root:
        for name in TOPOLOGIES:
            topology = rig_topology.load_topology(name)
            for number, interface in enumerate(topology["interfaces"]):
                if "descriptor_bytes" not in interface:
                    continue
                devpath = "/devices/rig/%s/%d/hidraw/hidraw%d" % (name, number, number)
                device = os.path.join(sys_root + "/sys" + devpath, "device")
                os.makedirs(device)
                with open(os.path.join(device, "report_descriptor"), "wb") as handle:
                    handle.write(interface["descriptor_bytes"])
                fido = interface.get("key", False)
                for action, env, granted in (("add", {}, fido), ("change", {}, fido),
                                             ("add", {"ID_FIDO_TOKEN": "1"}, False),
                                             ("remove", {}, False)):
                    tags, _ = run(rules, sys_root, devpath, action, env)
                    got = "uaccess" in tags
                    line = "%-11s interface %d %-7s %-18s uaccess: %s" % (
                        name, number, action, " ".join("%s=%s" % p for p in env.items()) or "-",
                        "yes" if got else "no")
                    print(line)
                    if got != granted:
                        failures.append(line + " (expected %s)" % ("yes" if granted else "no"))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
