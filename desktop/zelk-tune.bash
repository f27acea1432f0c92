# bash completion for zelk-tune: its commands, their options, and files where a command takes one.
_zelk_tune() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="ports info export import verify record reboot restore"
    local options="-p --port -q --quiet -v --verbose -h --help --version"

    case $prev in
        -p | --port)
            local ports
            ports=$(zelk-tune ports 2>/dev/null | cut -f1)
            COMPREPLY=($(compgen -W "$ports" -- "$cur"))
            [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --polls | --duration)
            return
            ;;
    esac

    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -p | --port | --polls | --duration) ((i++)) ;;
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands $options" -- "$cur"))
        return
    fi
    case $command in
        record) options="$options --polls --duration" ;;
        restore) options="$options --yes" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        export | import | verify | record) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -o filenames -F _zelk_tune zelk-tune
