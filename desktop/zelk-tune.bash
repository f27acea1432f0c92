# bash completion for zelk-tune: its commands, their options, setting names, and files where a
# command takes one.
_zelk_tune() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="ports info get set read export import verify diff record reboot restore settings session"
    local options="-p --port -q --quiet -v --verbose -h --help --version --timeout"
    # The settings file's names, as get and set take them.
    local settings="deviceName errorInputValue errorMaxLimitValue errorMinLimitValue
        errorSensorValue input1ColdThSourceIndex input1ColdThSourceSubIndex input1Max input1Min
        input1Mode input1ThermocoupleType input1ThermoresistanceScheme input1ThermoresistanceType
        input2ColdThSourceIndex input2ColdThSourceSubIndex input2Max input2Min input2Mode
        input2ThermocoupleType input2ThermoresistanceScheme input2ThermoresistanceType
        manualInput1 manualInput2 output1Max output1Min output1SignalRange output1SourceIndex
        output1SourceSubIndex output2Max output2Min output2SignalRange output2SourceIndex
        output2SourceSubIndex"

    case $prev in
        -p | --port)
            local ports
            ports=$(zelk-tune ports 2>/dev/null | cut -f1)
            COMPREPLY=($(compgen -W "$ports" -- "$cur"))
            [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --polls | --duration | --watch | --timeout)
            return
            ;;
    esac

    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -p | --port | --polls | --duration | --timeout) ((i++)) ;;
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands $options" -- "$cur"))
        return
    fi
    case $command in
        ports | info | verify) options="$options --json" ;;
        get) options="$options --json --raw" ;;
        settings) options="$options --json" ;;
        session) options="$options --json --raw --keep-going" ;;
        set) options="$options --json --dry-run" ;;
        import) options="$options --json --dry-run --only" ;;
        diff) options="$options --json --factory" ;;
        read) options="$options --json --watch" ;;
        record) options="$options --polls --duration" ;;
        restore) options="$options --yes" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        export | import | verify | diff | record | session) COMPREPLY=($(compgen -f -- "$cur")) ;;
        get | settings) COMPREPLY=($(compgen -W "$settings" -- "$cur")) ;;
        set)
            # NAME=VALUE: the name and its "=", then a coded setting's identifiers and meanings.
            COMPREPLY=()
            local name= value= lead=
            if [[ $cur == *=* ]]; then
                name=${cur%%=*} value=${cur#*=} lead="$name="
            elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
                name=${COMP_WORDS[COMP_CWORD - 2]} value=$cur   # bash parted the word at "="
            elif [ "$cur" = "=" ]; then
                name=$prev
            fi
            if [ -n "$name" ]; then
                local code id meaning word
                value=${value//\\/}   # as typed: "TC\ K" is "TC K"
                while IFS=$'\t' read -r code id meaning; do
                    [ -n "$meaning" ] || continue
                    for word in "$id" "$meaning"; do
                        [[ ${word,,} == "${value,,}"* ]] || continue
                        word=${word// /\\ } word=${word//(/\\(} word=${word//)/\\)}
                        COMPREPLY+=("$lead$word")
                    done
                done < <(zelk-tune settings "$name" 2>/dev/null | sed -n 's/^    //p')
                compopt -o nospace 2>/dev/null
            elif [[ $cur != *=* ]]; then
                local name
                for name in $(compgen -W "${settings/deviceName/}" -- "$cur"); do
                    COMPREPLY+=("$name=")
                done
                compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
}
complete -o filenames -F _zelk_tune zelk-tune
