# bash completion for corvena-cli                            -*- shell-script -*-
#
# Completes the commands, each command's options and the values some options
# take. Needs nothing from the bash-completion package, so it also works when
# sourced by hand.

# The options of the commands that talk to the service; they may also stand
# before the command.
_corvena_cli_global='--hosts --appdir --proxy --json --help'

# _corvena_cli_options COMMAND: the options COMMAND takes.
_corvena_cli_options()
{
    case $1 in
        extract) echo '--smart --type --keys --help' ;;
        login) echo "--user --remember $_corvena_cli_global" ;;
        balance) echo "$_corvena_cli_global" ;;
        projects) echo "--collected --search $_corvena_cli_global" ;;
        rent) echo "--pid --count --province --city --operator --number $_corvena_cli_global" ;;
        wait-code) echo "--pid --timeout --smart $_corvena_cli_global" ;;
        release) echo "--all $_corvena_cli_global" ;;
        blacklist) echo "--pid $_corvena_cli_global" ;;
        send-sms) echo "--pid --to --timeout $_corvena_cli_global" ;;
        history) echo "--since --pid --csv $_corvena_cli_global" ;;
    esac
}

# Whether option $1 is followed by a value.
_corvena_cli_takes_value()
{
    case $1 in
        --hosts | --appdir | --proxy | --pid | --count | --province | --city | --operator | \
            --number | --timeout | --type | --keys | --search | --to | --user | --since)
            return 0
            ;;
    esac
    return 1
}

_corvena_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local word_before_prev=
    ((COMP_CWORD > 1)) && word_before_prev=${COMP_WORDS[COMP_CWORD - 2]}
    COMPREPLY=()

    # "--type=al": bash splits the word at "=" unless COMP_WORDBREAKS says not.
    local option=$prev
    if [[ $prev == = && $word_before_prev == --* ]]; then
        option=$word_before_prev
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        cur=${cur#*=}
    elif [[ $cur == = ]]; then
        option=$prev
        cur=
    fi

    # The value of an option.
    if [[ $option == --* && ($option != "$prev" || $cur != -*) ]] &&
        _corvena_cli_takes_value "$option"; then
        case $option in
            --type) COMPREPLY=($(compgen -W 'digits alnum' -- "$cur")) ;;
            --operator) COMPREPLY=($(compgen -W '0 1 2 3 4' -- "$cur")) ;;
            --appdir)
                compopt -o filenames 2>/dev/null
                local IFS=$'\n'
                COMPREPLY=($(compgen -d -- "$cur"))
                ;;
            --proxy)
                compopt -o nospace 2>/dev/null
                COMPREPLY=($(compgen -W 'http:// socks5:// socks5h://' -- "$cur"))
                ;;
        esac
        return 0
    fi

    # The command: the first word that is neither an option nor an option's value.
    local i command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        local w=${COMP_WORDS[i]}
        if [[ $w == -* ]]; then
            if [[ $w != *=* ]] && _corvena_cli_takes_value "$w"; then
                ((i++))
                # "--hosts = h": the value comes after the "=".
                [[ ${COMP_WORDS[i]} == = ]] && ((i++))
            fi
            continue
        fi
        [[ $w == = ]] && continue
        command=$w
        break
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$_corvena_cli_global" -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'extract login balance projects rent wait-code release
                blacklist send-sms history help' -- "$cur"))
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_corvena_cli_options "$command")" -- "$cur"))
    elif [[ $command == extract && -z $cur ]]; then
        # extract reads the SMS from standard input with "-".
        COMPREPLY=(-)
    fi
    return 0
} &&
    complete -F _corvena_cli corvena-cli

# ex: filetype=sh
