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
    --out)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    fetch)
      COMPREPLY=($(compgen -W "fido2 u2f" -- "$cur"))
      return
      ;;
  esac
  if [[ $cur == --out=* ]]; then
    COMPREPLY=($(compgen -d -P --out= -- "${cur#--out=}"))
    return
  fi
  local options="--demo --udp --udp-listen --vendor-ids --any-vendor --json -h --help -V --version"
  local word command="" ended=""
  for word in "${words[@]:1:cword-1}"; do
    case $word in
      report | fetch | devices) [[ -z $command ]] && command=$word ;;
      --) ended=1 ;;
    esac
  done
  # The options that go with fetch only are offered after it only.
  [[ $command == fetch ]] && options+=" --yes --pin-stdin --out --pem --force"
  [[ $command == devices ]] && options+=" --all"
  if [[ -z $command && ($cur != -* || -n $ended) ]]; then
    COMPREPLY=($(compgen -W "report fetch devices" -- "$cur"))
  elif [[ -z $ended ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
}
complete -F _tolvane tolvane
