#!/bin/sh
# Runs every fuzzer built in DIR for SECONDS each, starting from its committed seed corpus.
set -eu
dir=${1:-build-fuzz}
seconds=${2:-30}
found=0
for fuzzer in "$dir"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== $name for ${seconds}s"
  status=0
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$work" >"$work.log" 2>&1 || status=$?
  tail -n 12 "$work.log"
  rm -rf "$work" "$work.log"
  if [ "$status" -ne 0 ]; then
    echo "$name failed with status $status" >&2
    exit "$status"
  fi
done
[ "$found" -eq 1 ] || echo "no fuzzers built"
