#!/bin/bash
# The manual page formats without a warning, and the bash completion offers the commands and
# the registration kinds where they belong.
#   docs_check.sh DATA_DIR
set -u
data=$1
status=0

warnings=$(groff -man -Tutf8 -ww -z "$data/tolvane.1" 2>&1)
if [ -n "$warnings" ]; then
  echo "tolvane.1: $warnings" >&2
  status=1
fi

# shellcheck source=/dev/null
source "$data/completions/tolvane.bash"
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _tolvane
  echo "${COMPREPLY[*]}"
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'" >&2
    status=1
  fi
}
expect "report" tolvane rep
expect "fetch" tolvane --demo f
expect "fido2 u2f" tolvane fetch ""
expect "--json" tolvane devices --js
expect "--json --json-lines" tolvane report --js
expect "--each-key" tolvane report --each
expect "" tolvane devices --each
expect "--pin-stdin" tolvane fetch fido2 --pin
expect "" tolvane --udp ""
expect "--out" tolvane fetch u2f --ou
expect "" tolvane report --ou
expect "--pem" tolvane --pe fetch fido2 --pe
expect "report" tolvane --json -- rep
expect "--version" tolvane devices --vers
expect "diagnose" tolvane dia
expect "--out" tolvane diagnose --ou
expect "--record --replay" tolvane --re
expect "update info import" tolvane mds ""
expect "mds" tolvane --demo m
expect "--mds-url" tolvane mds update --mds-u
expect "" tolvane report --mds-u
expect "--all" tolvane devices --al
expect "" tolvane report --al
expect "--any-vendor" tolvane report --any
# A directory for --out, in either form.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/certs"
touch "$scratch/cfile"
cd "$scratch" || exit 1
expect "certs" tolvane fetch fido2 --out c
expect "--out=certs" tolvane fetch fido2 --out=c
exit $status
