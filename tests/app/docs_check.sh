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
expect "--json" tolvane report --js
expect "--pin-stdin" tolvane fetch fido2 --pin
expect "" tolvane --udp ""
exit $status
