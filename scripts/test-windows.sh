#!/bin/sh
# The Windows build under wine: test-windows.sh [BUILD_DIR [LINUX_BUILD_DIR]]
# (defaults build-windows and build, as `make test-windows` makes them). Runs the cross-built
# tests with ctest, the command line on the simulated key, the window's self-test when the window
# is built, and tests/windows/same_answers.sh against the Linux build. Exits non-zero when any
# step fails; every step runs regardless, so one report says everything that failed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
linux_build=${2:-$root/build}
run="$root/scripts/wine-run.sh"
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
jobs=${JOBS:-2}
work=$(mktemp -d)

# The prefix is made on first use under a server of its own, ended before the warm one starts:
# wine's desktop process keeps the graphics driver it started with, and the null driver is set
# only once the prefix exists. (A server left running in this prefix is ended too.)
mkdir -p "$WINEPREFIX"
"$run" cmd /c exit >/dev/null 2>&1 </dev/null || true
wineserver -k 2>/dev/null || true
wineserver -w
# One warm wineserver for every program below (else each start costs seconds); always stopped.
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
# The first program starts wine's services, which keep its standard output open as long as the
# server runs: give them /dev/null, so no later capture waits for them.
"$run" cmd /c exit >/dev/null 2>&1 </dev/null || true

failures=""
fail() {
  failures="$failures
  $1"
  echo "FAIL $1"
}

# check NAME EXPECTED_STATUS [--json] -- PROGRAM ARGS...: runs one program under wine (standard
# input from $stdin_file, else nothing), checks its exit status, and that its output is JSON.
stdin_file=/dev/null
check() {
  name=$1
  expected=$2
  json=$3
  shift 4
  status=0
  "$run" "$@" <"$stdin_file" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne "$expected" ]; then
    fail "$name: exit status $status, expected $expected"
    sed 's/^/    /' "$work/err" | head -n 20
    return
  fi
  if [ "$json" = --json ] && ! python3 -m json.tool "$work/out" >/dev/null 2>&1; then
    fail "$name: the output is not JSON"
    head -c 400 "$work/out" | sed 's/^/    /'
    return
  fi
  echo "ok   $name"
}

echo "== ctest ($build)"
if ! (cd "$build" && ctest --output-on-failure -j "$jobs"); then
  fail "ctest: see the failures above"
fi

echo "== the command line on the simulated key"
exe="$build/tolvane.exe"
check "tolvane --version" 0 text -- "$exe" --version
check "report --demo --json" 0 --json -- "$exe" report --demo --json
check "fetch u2f --demo --yes --json" 0 --json -- "$exe" fetch u2f --demo --yes --json
# The demo key's PIN (simkey/demo_profile.h).
printf '123456\n' >"$work/pin"
stdin_file="$work/pin"
check "fetch fido2 --demo --yes --pin-stdin --json" 0 --json -- \
  "$exe" fetch fido2 --demo --yes --pin-stdin --json
stdin_file=/dev/null

if [ -f "$build/tolvane-window.exe" ]; then
  echo "== tolvane-window --self-test"
  if "$run" "$build/tolvane-window.exe" --self-test </dev/null >"$work/self-test" 2>&1; then
    echo "ok   tolvane-window --self-test: $(tail -n 1 "$work/self-test")"
  else
    cat "$work/self-test"
    fail "tolvane-window --self-test"
  fi
else
  echo "(no tolvane-window.exe in $build: the window's self-test is skipped)"
fi

echo "== the same answers as the Linux build"
if [ ! -x "$linux_build/tolvane" ]; then
  fail "same answers: no Linux build at $linux_build/tolvane (make build)"
elif ! "$root/tests/windows/same_answers.sh" "$exe" "$linux_build/tolvane"; then
  fail "same answers"
fi

if [ -n "$failures" ]; then
  echo "test-windows: failed:$failures"
  exit 1
fi
echo "test-windows: everything passed"
