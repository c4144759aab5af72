# bash completion for qelerr: commands, their options, language codes after --lang,
# folders after --dir and --out-dir, files elsewhere.
_qelerr() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}
    local command=${COMP_WORDS[1]}
    local words

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "check lookup list dump po --version --help --color=" -- "$current"))
        return
    fi
    case $previous in
        --dir|--out-dir)
            COMPREPLY=($(compgen -d -- "$current"))
            return ;;
        --lang|--source)
            COMPREPLY=($(compgen -W "zh-cn zh-tw zh-hk zh-sg zh-mo en-us en-gb en-ca en-au en-ie" -- "$current"))
            return ;;
        --output|--name)
            COMPREPLY=($(compgen -f -- "$current"))
            return ;;
    esac
    case $command in
        check) words="--quiet --werror --json --name --coverage --help" ;;
        lookup|list) words="--dir --lang --help" ;;
        dump) words="--dir --lang --json --help" ;;
        po)
            if [ "$COMP_CWORD" -eq 2 ]; then
                COMPREPLY=($(compgen -W "export import --help" -- "$current"))
                return
            fi
            words="--dir --source --lang --output --out-dir --force --help" ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$words --color=auto --color=always --color=never" -- "$current"))
    elif [ "$command" = check ] || [ "$command" = po ]; then
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -o filenames -F _qelerr qelerr
