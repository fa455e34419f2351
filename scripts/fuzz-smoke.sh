#!/bin/sh
# Runs every fuzzer built in DIR for SECONDS each, starting from its committed seed corpus,
# JOBS of them at a time (default: the number of processors; each fuzzer uses one).
set -eu
dir=${1:-build-fuzz}
seconds=${2:-30}
jobs=${JOBS:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# run_one FUZZER: one fuzzer from a copy of its corpus; its log and exit status go to $work.
run_one() {
  fuzzer=$1
  name=$(basename "$fuzzer")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$work/$name.corpus"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/$name.corpus"/
  status=0
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$work/$name.corpus" \
    >"$work/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

found=0
running=0
for fuzzer in "$dir"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  found=1
  run_one "$fuzzer" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait
[ "$found" -eq 1 ] || { echo "no fuzzers built"; exit 0; }

failed=0
for fuzzer in "$dir"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  echo "== $name for ${seconds}s"
  tail -n 12 "$work/$name.log"
  status=$(cat "$work/$name.status")
  if [ "$status" -ne 0 ]; then
    echo "$name failed with status $status" >&2
    failed=$status
  fi
done
exit "$failed"
