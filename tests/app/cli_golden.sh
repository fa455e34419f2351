#!/bin/sh
# Runs the command line on the simulated key and compares what it prints, and its exit code,
# with the recorded outputs in golden/. The fresh certificates' random bytes (public keys, the
# Base64 of the whole certificate, its fingerprint) and the temporary file names are masked first.
#
#   cli_golden.sh TOLVANE GOLDEN_DIR           compare
#   cli_golden.sh TOLVANE GOLDEN_DIR --update  record anew
set -u
tolvane=$1
golden=$2
mode=${3:-compare}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC TMPDIR="$work/tmp" LC_ALL=C
# FIDO metadata kept by the user must not change what the runs print.
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$TMPDIR"

mask() {
  sed -E \
    -e "s#$TMPDIR#\$TMPDIR#g" \
    -e 's#f1d0[A-Za-z0-9]{6}\.cer#f1d0XXXXXX.cer#g' \
    -e 's#(Public key"?[ |,]*"?)[0-9A-F ]+#\1<random>#' \
    -e 's#(Base64 encode"?[ |,]*"?)[A-Za-z0-9+/=]+#\1<random>#' \
    -e 's#"(publicKey|sha256|der)":"[^"]*"#"\1":"<random>"#g' \
    -e 's#"attestationCertificateKeyIdentifiers":\["[0-9a-f]*"\]#"attestationCertificateKeyIdentifiers":["<random>"]#g'
}

failed=0
run_case() {
  name=$1
  shift
  out="$work/$name.out"
  "$@" >"$work/stdout" 2>"$work/stderr"
  code=$?
  {
    mask <"$work/stdout"
    echo "--- stderr"
    mask <"$work/stderr"
    echo "--- exit $code"
  } >"$out"
  # A run leaves none of its temporary certificate files behind.
  if [ -n "$(ls -A "$TMPDIR")" ]; then
    echo "FAIL: $name left files in \$TMPDIR:" $(ls -A "$TMPDIR") >&2
    rm -rf "${TMPDIR:?}"/*
    failed=1
  fi
  if [ "$mode" = "--update" ]; then
    cp "$out" "$golden/$name.txt"
  elif ! diff -u "$golden/$name.txt" "$out"; then
    echo "FAIL: $name differs from its recorded output" >&2
    failed=1
  fi
}

pin() { printf '123456\n' | "$@"; }
long_pin() { printf '%064d\n' 0 | "$@"; }
stdin_closed() { "$@" <&-; }
stdout_full() { "$@" >/dev/full; }
stdout_closed() { "$@" >&-; }
no_terminal() { setsid "$@" </dev/null; }
wrong_pin() { printf '654321\n' | "$@"; }

run_case report_text "$tolvane" report --demo
run_case report_json "$tolvane" report --demo --json
run_case devices_text "$tolvane" devices --demo
run_case devices_json "$tolvane" devices --demo --json
run_case devices_all_text "$tolvane" devices --all --demo
run_case devices_all_json "$tolvane" devices --all --demo --json
run_case fetch_fido2_text pin "$tolvane" fetch fido2 --demo --yes --pin-stdin
run_case fetch_fido2_json pin "$tolvane" fetch fido2 --demo --yes --pin-stdin --json
run_case fetch_u2f_text "$tolvane" fetch u2f --demo --yes
run_case fetch_u2f_json "$tolvane" fetch u2f --demo --yes --json
run_case usage "$tolvane" bogus
run_case fetch_help "$tolvane" fetch --help
run_case fetch_fido2_long_pin long_pin "$tolvane" fetch fido2 --demo --yes --pin-stdin
run_case fetch_fido2_stdin_closed stdin_closed "$tolvane" fetch fido2 --demo --yes --pin-stdin
run_case report_stdout_full stdout_full "$tolvane" report --demo --json
run_case report_stdout_closed stdout_closed "$tolvane" report --demo
# No terminal to ask and no --yes: the question is declined, and the run says it was cancelled.
run_case fetch_u2f_declined no_terminal "$tolvane" fetch u2f --demo
# A wrong PIN: the key refuses it and says how many attempts are left.
run_case fetch_fido2_wrong_pin wrong_pin "$tolvane" fetch fido2 --demo --yes --pin-stdin
# A PIN is needed and there is neither a terminal nor --pin-stdin to give it.
run_case fetch_fido2_no_pin_source no_terminal "$tolvane" fetch fido2 --demo --yes
# FIDO metadata made for the demo key: its rows, the JSON, and the BLOB's summary.
run_case fetch_fido2_mds_demo pin "$tolvane" fetch fido2 --demo --mds-demo --yes --pin-stdin
run_case fetch_fido2_mds_demo_json pin "$tolvane" fetch fido2 --demo --mds-demo --yes --pin-stdin --json
run_case fetch_u2f_mds_demo "$tolvane" fetch u2f --demo --mds-demo --yes
# Judged as of a date asked for: the attestation chain is judged then too, and the row says so.
run_case fetch_fido2_mds_demo_at pin "$tolvane" fetch fido2 --demo --mds-demo --mds-at 2030-01-01 --yes --pin-stdin
run_case mds_info_demo "$tolvane" mds info --demo --mds-demo --mds-at 2030-01-01
run_case mds_info_demo_json "$tolvane" mds info --demo --mds-demo --mds-at 2030-01-01T12:00:00Z --json
# Judged after its signer expired: what it claims is still shown, then why it is refused.
run_case mds_info_demo_expired "$tolvane" mds info --demo --mds-demo --mds-at 2060-01-01
run_case mds_demo_without_demo "$tolvane" report --mds-demo
# A fetch never ends because of metadata: refused, it still renders and says why none was used.
run_case fetch_fido2_mds_refused pin "$tolvane" fetch fido2 --demo --mds-demo --mds-at 2060-01-01 --yes --pin-stdin
# A BLOB asked for by name that cannot be read: the run goes on without metadata and says so;
# mds info on it exits with the metadata's own status.
run_case mds_file_missing "$tolvane" report --demo --mds /nonexistent/mds.jwt
run_case mds_info_file_missing "$tolvane" mds info /nonexistent/mds.jwt
exit $failed
