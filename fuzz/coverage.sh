#!/bin/sh
# Line coverage of the parsing code one fuzzer reaches with a corpus.
#   fuzz/coverage.sh COV_BUILD_DIR NAME CORPUS_DIR
# COV_BUILD_DIR is a fuzz build configured with
#   -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping"
#   -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate
# The corpus is replayed once (-runs=0); llvm-cov reports the files the fuzzer exists for.
set -eu
build=$1
name=$2
corpus=$3
case "$name" in
  ctaphid) files="src/transport/ctaphid_exchange.cc src/transport/gateway.cc src/transport/ctaphid_packet.cc" ;;
  cbor) files="src/cbor/cbor_reader.cc" ;;
  get_info) files="src/survey/authenticator_info_report.cc src/cbor/cbor_reader.cc" ;;
  config_block) files="src/config/config_block_report.cc src/config/config_labels.cc" ;;
  vendor_queries) files="src/survey/vendor_queries.cc" ;;
  base64) files="src/attestation/base64.cc" ;;
  u2f_registration) files="src/attestation/u2f_fetch.cc src/attestation/certificate_report.cc src/crypto/x509_parse.cc src/attestation/attestation_signature.cc src/crypto/p256.cc" ;;
  make_credential) files="src/attestation/fido2_fetch.cc src/attestation/certificate_report.cc src/crypto/x509_parse.cc src/attestation/attestation_signature.cc src/crypto/p256.cc" ;;
  pin_protocol) files="src/ctap/pin_protocol.cc" ;;
  *) echo "unknown fuzzer $name" >&2; exit 2 ;;
esac
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! LLVM_PROFILE_FILE="$out/%p.profraw" "$build/fuzz/fuzz_$name" -runs=0 \
  -artifact_prefix="$out/" "$corpus" >"$out/run.log" 2>&1; then
  tail -n 20 "$out/run.log" >&2
  exit 1
fi
"$profdata" merge -sparse "$out"/*.profraw -o "$out/merged.profdata"
"$cov" report "$build/fuzz/fuzz_$name" -instr-profile="$out/merged.profdata" $files
if [ -n "${COVERAGE_SHOW:-}" ]; then
  "$cov" show "$build/fuzz/fuzz_$name" -instr-profile="$out/merged.profdata" $files \
    >"${COVERAGE_SHOW}"
fi
