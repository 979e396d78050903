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

  # The configuration named on the line (a .json word after the command), whose setting keys complete KEY.
  local config="" k
  for ((k = 2; k < ${#words[@]}; k++)); do
    [[ $k -ne $cword && "${words[k]}" == *.json && "${words[k - 1]}" != --board* ]] && { config="${words[k]}"; break; }
  done
  _modelinfo_keys() {
    [[ -n "$config" && -r "$config" ]] || return
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$("${words[0]}" __setting-keys "$config" 2>/dev/null)" -- "$cur"))
  }
  # --require KEY[,KEY...]: the key after the last comma, the keys before it kept and not offered again.
  _modelinfo_key_list() {
    [[ -n "$config" && -r "$config" ]] || return
    local given="" last="$cur" key IFS=$'\n'
    [[ "$cur" == *,* ]] && { given="${cur%,*},"; last="${cur##*,}"; }
    COMPREPLY=()
    for key in $(compgen -W "$("${words[0]}" __setting-keys "$config" 2>/dev/null)" -- "$last"); do
      [[ ",$given" == *",$key,"* ]] || COMPREPLY+=("$given$key")
    done
  }

  case "$prev" in
    --board | --output) _filedir; return ;;
    --boards) _filedir; return ;;
    --require) _modelinfo_key_list; return ;;
    --codepage) COMPREPLY=($(compgen -W "1252 65001" -- "$cur")); return ;;
    --sz | --dword | --hex) return ;;
  esac

  case "$command" in
    help) COMPREPLY=($(compgen -W "${commands% help}" -- "$cur")) ;;
    identify) COMPREPLY=($(compgen -W "--board --json --refresh --help" -- "$cur")) ;;
    explain) COMPREPLY=($(compgen -W "--board --dry-run --json --help" -- "$cur")) ;;
    capture) COMPREPLY=($(compgen -W "--board --output --help" -- "$cur")) ;;
    wmi) COMPREPLY=($(compgen -W "--array --board --json --help" -- "$cur")) ;;
    read-json)
      # read-json FILE [POINTER]: a file, then the JSON pointers of that file's values.
      local named=() file
      for ((k = 2; k < cword; k++)); do [[ "${words[k]}" != -* ]] && named+=("${words[k]}"); done
      if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--compact --help" -- "$cur"))
      elif [[ ${#named[@]} -eq 1 ]]; then
        file="${named[0]}"
        [[ -r "$file" ]] || return
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$("${words[0]}" __json-pointers "$file" 2>/dev/null)" -- "$cur"))
      elif [[ ${#named[@]} -eq 0 ]]; then
        _filedir
      fi
      ;;
    get-int)
      # get-int KEY CONFIG.json: the first word is a key (of the configuration when one is named), then the file.
      local given=0
      for ((k = 2; k < cword; k++)); do [[ "${words[k]}" != -* ]] && ((given++)); done
      if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--board --help" -- "$cur"))
      elif [[ $given -eq 0 && -n "$config" ]]; then
        _modelinfo_keys
      else
        _filedir json
      fi
      ;;
    check)
      if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--board --this-computer --boards --require --codepage --failures-only --strict --unused --json --help" -- "$cur"))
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
        "") COMPREPLY=($(compgen -W "read write list export import --help" -- "$cur")) ;;
        read | list) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
        export | import)
          # FILE first (a .reg file); export's KEY after it is a registry path, not completed.
          local given=0
          for ((k = 3; k < cword; k++)); do [[ "${words[k]}" != -* ]] && ((given++)); done
          if [[ "$cur" == -* ]]; then
            COMPREPLY=($(compgen -W "--help" -- "$cur"))
          elif [[ $given -eq 0 ]]; then
            _filedir reg
          fi
          ;;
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
