#!/bin/sh
# `fetch --out DIR` settles where the certificates go before the key is asked anything: a folder
# that cannot take them, or a certificate name already taken without --force, ends the run with
# status 6 and one line, and the key never sees a makeCredential or a U2F REGISTER. The session
# is recorded to see what the key was sent.
#
#   fetch_out_check.sh TOLVANE
set -u
tolvane=$1
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp" XDG_CACHE_HOME="$work/cache" LC_ALL=C
mkdir -p "$TMPDIR" "$work/out"

# The requests that need a touch, as the recording writes their first report: report id 0, the
# channel, then CTAPHID CBOR (0x90) with authenticatorMakeCredential (0x01), or CTAPHID MSG (0x83)
# with the U2F REGISTER APDU (CLA 00, INS 01).
make_credential='"dir":"out","hex":"00[0-9a-f]{8}90[0-9a-f]{4}01'
u2f_register='"dir":"out","hex":"00[0-9a-f]{8}83[0-9a-f]{4}0001'

run=0
# fetch KIND EXPECTED_STATUS EXPECTED_STDERR_LINE [OPTIONS...]: one run, recorded.
fetch() {
  kind=$1
  want_status=$2
  want_line=$3
  shift 3
  run=$((run + 1))
  recording="$work/run$run.jsonl"
  # Only a FIDO2 fetch reads a PIN (with U2F, --pin-stdin would be warned about).
  pin=""
  [ "$kind" = fido2 ] && pin=--pin-stdin
  printf '123456\n' | "$tolvane" fetch "$kind" --demo --yes $pin --record "$recording" \
    "$@" >/dev/null 2>"$work/stderr"
  status=$?
  [ "$status" -eq "$want_status" ] || fail "run $run ($kind $*): status $status, not $want_status"
  if [ -n "$want_line" ] && [ "$(cat "$work/stderr")" != "$want_line" ]; then
    fail "run $run ($kind $*): stderr was: $(cat "$work/stderr")"
  fi
}
sent() {
  grep -Eq "$1" "$recording"
}

# A folder that is not there.
fetch fido2 6 "tolvane: cannot open directory $work/missing: No such file or directory" \
  --out "$work/missing"
sent "$make_credential" && fail "the key saw a makeCredential for a missing folder"

# A certificate name that is taken: kept as it is, and --force named.
printf 'mine' >"$work/out/fido2-1.cer"
fetch fido2 6 "tolvane: $work/out/fido2-1.cer exists; --force replaces it" --out "$work/out"
sent "$make_credential" && fail "the key saw a makeCredential with fido2-1.cer taken"
[ "$(cat "$work/out/fido2-1.cer")" = mine ] || fail "fido2-1.cer was changed"

ln -s "$work/nowhere" "$work/out/u2f-1.cer"
fetch u2f 6 "tolvane: $work/out/u2f-1.cer exists; --force replaces it" --out "$work/out"
sent "$u2f_register" && fail "the key saw a U2F REGISTER with u2f-1.cer taken (a dangling link)"

# A folder that takes no new file (root may write anywhere, so only others can see this).
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/locked"
  chmod 500 "$work/locked"
  fetch fido2 6 "" --out "$work/locked"
  grep -q "^tolvane: cannot write into directory $work/locked: " "$work/stderr" ||
    fail "locked folder: stderr was: $(cat "$work/stderr")"
  sent "$make_credential" && fail "the key saw a makeCredential for a folder it cannot write"
fi

# With --force the same runs go ahead; the recording then does show the requests, so the checks
# above look for something that is there when it is sent.
fetch fido2 0 "" --out "$work/out" --force
sent "$make_credential" || fail "no makeCredential recorded with --force: the pattern is wrong"
fetch u2f 0 "" --out "$work/out" --force
sent "$u2f_register" || fail "no U2F REGISTER recorded with --force: the pattern is wrong"
[ "$(cat "$work/out/fido2-1.cer")" != mine ] || fail "--force did not replace fido2-1.cer"
leftover=$(ls -A "$work/out" | grep -v -x -e 'fido2-1.cer' -e 'u2f-1.cer')
[ -z "$leftover" ] || fail "files left in the folder: $leftover"
exit $failed
