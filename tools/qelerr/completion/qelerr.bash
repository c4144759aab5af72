# bash completion for qelerr: commands, their options (with -Wno-/-Werror= of check's
# warnings), language codes after --lang, encodings after --encoding, folders after
# --dir and --out-dir, files elsewhere.
_qelerr() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}
    local command=${COMP_WORDS[1]}
    local words

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "check lookup list dump po header compile where --version --help --color=" -- "$current"))
        return
    fi
    case $previous in
        --dir|--out-dir)
            COMPREPLY=($(compgen -d -- "$current"))
            return ;;
        --lang|--source)
            COMPREPLY=($(compgen -W "zh-cn zh-tw zh-hk zh-sg zh-mo en-us en-gb en-ca en-au en-ie" -- "$current"))
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W "utf-8 gbk gb2312 cp936" -- "$current"))
            return ;;
        --output|--name)
            COMPREPLY=($(compgen -f -- "$current"))
            return ;;
    esac
    case $command in
        check)
            local warnings="bad-name duplicate-name empty-description empty-language empty-module encoding-invalid
                invalid-conversion language-case language-unknown missing-name mixed-encodings module-case-clash
                name-mismatch nested-item no-description-files unknown-attribute unknown-element unknown-entity
                percent-sign bad-printf"
            local warning
            words="--quiet --brief --werror --json --name --coverage --help"
            for warning in $warnings; do words="$words -Wno-$warning -Werror=$warning"; done ;;
        header) words="--dir --lang --guard --output --help" ;;
        compile) words="--dir --help" ;;
        where)
            COMPREPLY=($(compgen -f -W "--help" -- "$current"))
            return ;;
        lookup|list) words="--dir --lang --help" ;;
        dump) words="--dir --lang --json --help" ;;
        po)
            if [ "$COMP_CWORD" -eq 2 ]; then
                COMPREPLY=($(compgen -W "export import update --help" -- "$current"))
                return
            fi
            case ${COMP_WORDS[2]} in
                export) words="--dir --source --lang --output --template --help" ;;
                import) words="--dir --lang --out-dir --encoding --use-fuzzy --force --no-check-format --help" ;;
                update) words="--dir --source --lang --output --no-check-format --help" ;;
            esac ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$words --color=auto --color=always --color=never" -- "$current"))
    elif [ "$command" = check ] || [ "$command" = po ]; then
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -o filenames -F _qelerr qelerr
