#!/usr/bin/env python3
"""Validates every --json output of the command line against docs/json.schema.json.

    json_schema_check.py TOLVANE SCHEMA

Runs each JSON command on the simulated key and on a software authenticator address where nothing
listens (a key that never answers). A command may exit non-zero there; whatever it prints must
still be one JSON document, valid UTF-8, that the schema accepts.
"""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema


def cases(tolvane):
    demo = [tolvane, "--demo"]
    silent = [tolvane, "--udp", "127.0.0.1:9"]
    pin = b"123456\n"
    return [
        ("report, demo", demo + ["report", "--json"], None),
        ("devices, demo", demo + ["devices", "--json"], None),
        ("devices --all, demo", demo + ["devices", "--all", "--json"], None),
        ("fetch fido2, demo", demo + ["fetch", "fido2", "--yes", "--pin-stdin", "--json"], pin),
        ("fetch u2f, demo", demo + ["fetch", "u2f", "--yes", "--json"], None),
        ("fetch fido2, demo metadata",
         demo + ["--mds-demo", "fetch", "fido2", "--yes", "--pin-stdin", "--json"], pin),
        ("fetch u2f, demo metadata", demo + ["--mds-demo", "fetch", "u2f", "--yes", "--json"], None),
        ("mds info, demo metadata", demo + ["--mds-demo", "mds", "info", "--json"], None),
        ("mds info, missing file", [tolvane, "mds", "info", "/nonexistent/mds.jwt", "--json"], None),
        ("report, silent key", silent + ["report", "--json"], None),
        ("report --each-key, demo", demo + ["report", "--each-key", "--json"], None),
        ("report --each-key, silent key", silent + ["report", "--each-key", "--json"], None),
        ("devices, silent key", silent + ["devices", "--json"], None),
        ("devices --all, silent key", silent + ["devices", "--all", "--json"], None),
        ("fetch fido2, silent key", silent + ["fetch", "fido2", "--yes", "--json"], None),
        ("fetch u2f, silent key", silent + ["fetch", "u2f", "--yes", "--json"], None),
    ]


def main():
    tolvane, schema_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, TMPDIR=tmp, TZ="UTC", XDG_CACHE_HOME=os.path.join(tmp, "cache"))
        for name, command, stdin in cases(tolvane):
            run = subprocess.run(command, input=stdin, capture_output=True, env=env, timeout=120)
            try:
                document = json.loads(run.stdout.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as error:
                print(f"FAIL {name} (exit {run.returncode}): not a UTF-8 JSON document: {error}")
                print(run.stdout[:400])
                failures += 1
                continue
            errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
            for error in errors:
                where = "/".join(str(p) for p in error.absolute_path) or "(top)"
                print(f"FAIL {name}: {where}: {error.message[:300]}")
            failures += bool(errors)
            if not errors:
                print(f"ok   {name} (exit {run.returncode})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
