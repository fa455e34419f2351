# bash completion for tolvane
_tolvane() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  case $prev in
    --udp | --udp-listen | --vendor-ids) return ;;
    fetch)
      COMPREPLY=($(compgen -W "fido2 u2f" -- "$cur"))
      return
      ;;
  esac
  local options="--demo --udp --udp-listen --vendor-ids --yes --pin-stdin --json --help --version"
  local word command=""
  for word in "${words[@]:1:cword-1}"; do
    case $word in report | fetch | devices) command=$word ;; esac
  done
  if [[ -z $command && $cur != -* ]]; then
    COMPREPLY=($(compgen -W "report fetch devices" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
}
complete -F _tolvane tolvane
