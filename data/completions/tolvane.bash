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
    --udp | --udp-listen | --vendor-ids | --mds-url | --mds-at | --device) return ;;
    --mds | --mds-root | --mds-crl)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --out)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --record | --replay)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    fetch)
      COMPREPLY=($(compgen -W "fido2 u2f" -- "$cur"))
      return
      ;;
    mds)
      COMPREPLY=($(compgen -W "update info import" -- "$cur"))
      return
      ;;
  esac
  if [[ $cur == --out=* ]]; then
    COMPREPLY=($(compgen -d -P --out= -- "${cur#--out=}"))
    return
  fi
  local options="--demo --udp --udp-listen --vendor-ids --any-vendor --record --replay --mds
    --mds-root --mds-at --mds-crl --mds-demo --json --device -h --help -V --version"
  local word command="" ended=""
  for word in "${words[@]:1:cword-1}"; do
    case $word in
      report | fetch | devices | diagnose | mds) [[ -z $command ]] && command=$word ;;
      --) ended=1 ;;
    esac
  done
  # The options that go with fetch only are offered after it only.
  [[ $command == fetch ]] && options+=" --yes --pin-stdin --out --pem --force"
  # diagnose records into its bundle by itself.
  [[ $command == diagnose ]] && options="${options/--record /} --out"
  [[ $command == mds ]] && options+=" --mds-url"
  [[ $command == devices ]] && options+=" --all"
  [[ $command == report ]] && options+=" --each-key --json-lines"
  if [[ -z $command && ($cur != -* || -n $ended) ]]; then
    COMPREPLY=($(compgen -W "report fetch devices diagnose mds" -- "$cur"))
  elif [[ -z $ended ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
}
complete -F _tolvane tolvane
