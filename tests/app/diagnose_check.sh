#!/bin/bash
# `tolvane diagnose` on the simulated key: the four files, owner-only; report.json and
# devices.json as `report --any-vendor --json` and `devices --all --json` print them; and the recording in the
# bundle played back gives the same report.
#   diagnose_check.sh TOLVANE
set -u
tolvane=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "$*" >&2
  status=1
}

cd "$scratch" || exit 1
"$tolvane" --demo diagnose >stdout 2>stderr || fail "diagnose exited with $?: $(cat stderr)"
bundle=$(ls -d tolvane-diagnostics-* 2>/dev/null)
[ -n "$bundle" ] || { fail "no tolvane-diagnostics-* directory"; exit 1; }
for file in report.json devices.json recording.jsonl environment.txt; do
  [ -f "$bundle/$file" ] || fail "$file missing"
  [ "$(stat -c %a "$bundle/$file")" = 600 ] || fail "$file is not owner-only"
  grep -qF "$bundle/$file" stdout || fail "the output does not name $file"
done
"$tolvane" --demo --any-vendor report --json >report.json
cmp -s report.json "$bundle/report.json" || fail "report.json differs from report --any-vendor --json"
"$tolvane" --demo devices --all --json >devices.json
cmp -s devices.json "$bundle/devices.json" || fail "devices.json differs from devices --all --json"
"$tolvane" --replay "$bundle/recording.jsonl" report --json >replayed.json 2>replay.err ||
  fail "the bundle's recording did not replay: $(cat replay.err)"
cmp -s report.json replayed.json || fail "the bundle's recording replays to another report"
grep -q '^Distribution: ' "$bundle/environment.txt" || fail "environment.txt names no distribution"

# --out: an existing directory is used, and files already there are never replaced.
mkdir given
"$tolvane" --demo diagnose --out given >/dev/null 2>&1 || fail "diagnose --out failed"
[ -f given/recording.jsonl ] || fail "diagnose --out wrote no recording"
if "$tolvane" --demo diagnose --out given >/dev/null 2>second.err; then
  fail "a second bundle into the same directory succeeded"
fi
grep -q "cannot create given/recording.jsonl" second.err || fail "unexpected: $(cat second.err)"
exit $status
