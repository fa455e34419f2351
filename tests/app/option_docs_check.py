#!/usr/bin/env python3
"""Checks the shell completions and the manual page against the program's option table.

  option_docs_check.py OPTION_TABLE_DUMP DATA_DIR

OPTION_TABLE_DUMP prints the table (tests/app/option_table_dump.cc). The bash completion is run
after each command and must offer every option that works there and none that is refused there;
the zsh completion must name every option, with a value where the option takes one; the manual
page must give each option an entry, with a value where it takes one, and name the commands of an
option that works in one or two only. None of them may name an option the table lacks.
"""
import re
import subprocess
import sys

COMMANDS = ["window", "report", "devices", "fetch fido2", "fetch u2f", "diagnose", "mds update",
            "mds info", "mds import"]
# The words typed before the option being completed.
TYPED = {"window": [], "mds import": ["mds", "import", "blob.jwt"]}

problems = []


def read_table(dump):
    out = subprocess.run([dump], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        name, metavar, effect, allowed = line.split("\t")
        table[name] = {"value": metavar != "-", "effect": set(effect.split(",")) - {""},
                       "allowed": set(allowed.split(",")) - {""}}
    return table


def bash_offers(script, words):
    program = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); '
               '_tolvane; printf "%s\\n" "${COMPREPLY[@]}"')
    out = subprocess.run(["bash", "-c", program, "bash", script, "tolvane", *words, "--"],
                         check=True, capture_output=True, text=True).stdout
    return set(out.split())


def check_bash(table, script):
    for command in COMMANDS:
        offered = bash_offers(script, TYPED.get(command, command.split()))
        for name in sorted(n for n, row in table.items() if command in row["effect"]):
            if name not in offered:
                problems.append(f"bash: '{command}' does not offer {name}")
        for name in sorted(offered - set(table)):
            problems.append(f"bash: '{command}' offers {name}, which the program does not have")
        for name in sorted(n for n in offered & set(table) if command not in table[n]["allowed"]):
            if command != "window":  # before a command, any option may follow
                problems.append(f"bash: '{command}' offers {name}, a usage error there")


def check_zsh(table, path):
    text = open(path, encoding="utf-8").read()
    specs = re.findall(r"^\s*'(--[a-z][a-z-]*)(=?)\[", text, re.M)
    specs += [(name, "") for name in re.findall(r"\{-[a-zA-Z],(--[a-z-]+)\}", text)]
    named = {name: value == "=" for name, value in specs}
    for name in sorted(set(table) - set(named)):
        problems.append(f"zsh: {name} is missing")
    for name in sorted(set(named) - set(table)):
        problems.append(f"zsh: names {name}, which the program does not have")
    for name in sorted(set(named) & set(table)):
        if named[name] != table[name]["value"]:
            problems.append(f"zsh: {name} " + ("takes a value" if table[name]["value"]
                                               else "takes no value"))


def plain(troff):
    text = troff.replace("\\-", "-").replace('"', "")
    return re.sub(r"\\f[BIRP]", "", text)


def option_names(text):
    return re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text)


def man_entries(lines):
    """(tag, body) of each .TP entry of the OPTIONS section."""
    start = lines.index(".SH OPTIONS") + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith(".SH "))
    entries = []
    i = start
    while i < end:
        if lines[i] != ".TP":
            i += 1
            continue
        tag = lines[i + 1] if i + 1 < end else ""
        i += 2
        body = []
        while i < end and lines[i] != ".TP" and not lines[i].startswith((".PP", ".SH")):
            body.append(lines[i])
            i += 1
        entries.append((tag, " ".join(body)))
    return entries


def family(command):
    return command.split()[0]


def check_man(table, path):
    lines = open(path, encoding="utf-8").read().splitlines()
    documented = {}
    for tag, body in man_entries(lines):
        shown = plain(tag)
        names = option_names(shown)
        if not names:
            problems.append(f"man: an entry of OPTIONS names no option: {tag!r}")
            continue
        rest = re.sub(r"(?<![\w-])--?[a-zA-Z][a-z-]*", "", shown.split(None, 1)[1])
        for name in names:
            documented[name] = (bool(re.search(r"[A-Za-z0-9]", rest)), plain(body))
    for name in sorted(set(table) - set(documented)):
        problems.append(f"man: {name} has no entry in OPTIONS")
    for name in sorted(set(documented) & set(table)):
        has_value, body = documented[name]
        if has_value != table[name]["value"]:
            problems.append(f"man: {name} " + ("takes a value" if table[name]["value"]
                                               else "takes no value"))
        families = {family(c) for c in table[name]["effect"]} - {"window"}
        if len(families) <= 2:
            for word in sorted(families - set(re.findall(r"[a-z]+", body))):
                problems.append(f"man: the entry of {name} does not say it goes with {word}")
    for name in sorted(set(option_names(plain("\n".join(lines)))) - set(table)):
        problems.append(f"man: names {name}, which the program does not have")


def main():
    table = read_table(sys.argv[1])
    data = sys.argv[2]
    check_bash(table, f"{data}/completions/tolvane.bash")
    check_zsh(table, f"{data}/completions/_tolvane")
    check_man(table, f"{data}/tolvane.1")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
