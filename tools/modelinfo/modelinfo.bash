# bash completion for modelinfo: its commands, each command's options, and
# files and folders where a command takes them.
_modelinfo() {
  local cur prev words cword
  _init_completion || return

  local commands="identify get-int read-json check explain capture wmi reg identity help"
  local command="" sub="" i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      -*) ;;
      *)
        if [[ -z "$command" ]]; then
          command="${words[i]}"
        elif [[ -z "$sub" && ("$command" == reg || "$command" == identity) ]]; then
          sub="${words[i]}"
        fi
        ;;
    esac
  done

  if [[ -z "$command" ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  case "$prev" in
    --board) _filedir; return ;;
    --boards) _filedir; return ;;
    --require | --sz | --dword | --hex) return ;;
  esac

  case "$command" in
    help) COMPREPLY=($(compgen -W "${commands% help}" -- "$cur")) ;;
    identify) COMPREPLY=($(compgen -W "--json --refresh --help" -- "$cur")) ;;
    explain) COMPREPLY=($(compgen -W "--dry-run --json --help" -- "$cur")) ;;
    capture) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    wmi) COMPREPLY=($(compgen -W "--array --json --help" -- "$cur")) ;;
    read-json)
      if [[ "$cur" == -* ]]; then COMPREPLY=($(compgen -W "--help" -- "$cur")); else _filedir; fi ;;
    get-int)
      if [[ "$cur" == -* ]]; then COMPREPLY=($(compgen -W "--help" -- "$cur")); else _filedir json; fi ;;
    check)
      if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--board --this-computer --boards --require --json --help" -- "$cur"))
      else
        # Every word after --boards names a folder or a file of boards.
        local j
        for ((j = cword - 1; j > 0; j--)); do
          [[ "${words[j]}" == --boards ]] && { _filedir; return; }
          [[ "${words[j]}" == -* ]] && break
        done
        _filedir json
      fi
      ;;
    reg)
      case "$sub" in
        "") COMPREPLY=($(compgen -W "read write list --help" -- "$cur")) ;;
        read | list) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
        write) COMPREPLY=($(compgen -W "--sz --dword --hex --help" -- "$cur")) ;;
      esac
      ;;
    identity)
      case "$sub" in
        "") COMPREPLY=($(compgen -W "clear --json --help" -- "$cur")) ;;
        clear) COMPREPLY=($(compgen -W "SystemConfiguration ModelName SerialNumber --help" -- "$cur")) ;;
      esac
      ;;
  esac
} && complete -F _modelinfo modelinfo modelinfo.exe
