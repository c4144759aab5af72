#!/usr/bin/env bash
# The completion offers what it should: sourced into bash, asked as bash would ask.
# check_completion.sh COMPLETION_SCRIPT
set -euo pipefail
. "$1"
complete_words() {  # complete_words WORD...: the candidates for the last word
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qelerr
    echo "${COMPREPLY[*]:-}"
}
expect() {  # expect "CANDIDATES" WORD...
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "completing '$*': got '$got', expected '$want'" >&2
        exit 1
    fi
}
expect "check" qelerr ch
expect "lookup list" qelerr l
expect "--quiet" qelerr check --q
expect "--werror" qelerr check --w
expect "export" qelerr po ex
expect "update" qelerr po up
expect "header" qelerr he
expect "compile" qelerr co
expect "where" qelerr wh
expect "--brief" qelerr check --b
expect "--use-fuzzy" qelerr po import --use
expect "-Wno-unknown-attribute -Wno-unknown-element -Wno-unknown-entity" qelerr check -Wno-unknown
expect "-Werror=nested-item" qelerr check -Werror=ne
expect "--guard" qelerr header --g
expect "gbk gb2312" qelerr po import --encoding gb
expect "zh-cn zh-tw zh-hk zh-sg zh-mo" qelerr list --lang zh
expect "--json" qelerr dump --j
echo "completion: as expected"
