# bash completion for vx: after a lone dash the option letters, the shell's
# own characters among them quoted (-\(, -\<, -\;); file names after the
# options whose text is a file name or a pattern, -f -F -u -U -^ -< and -}.
# vx reads the text from the same word as the letter (-fnotes.txt,
# '-<options', -t1fnotes.txt), so the name is completed inside the word.
# Other words are left to bash's defaults. The letters below are those of
# the option table (vx -H), in its order.
_vx() {
    local cur=${COMP_WORDS[COMP_CWORD]} quote= i
    COMPREPLY=()
    # After a plain word every word is plain: no option texts follow.
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -* ]] || return 0
    done
    # A quote opened before the dash stays in front of the word.
    if [[ $cur == [\'\"]* ]]; then
        quote=${cur:0:1}
        cur=${cur:1}
    fi
    # A lone dash: each option letter, as a word of its own.
    if [[ $cur == - ]]; then
        local letters='aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ@#/{}[]+^:.~<;*`!()=&$' shown
        for ((i = 0; i < ${#letters}; i++)); do
            if [[ -n $quote ]]; then
                shown="$quote-${letters:i:1}"
            else
                printf -v shown '%q' "-${letters:i:1}"
            fi
            COMPREPLY+=("$shown")
        done
        return 0
    fi
    # Walk the word as vx scans an option word: the first letter that takes
    # a text takes the rest of the word; flags, number letters and their
    # digits stand before it. Only the text of a file letter is a name.
    [[ $cur == -* ]] || return 0
    local option= typed=
    for ((i = 1; i < ${#cur}; i++)); do
        case ${cur:i:1} in
            [fFuU\<\}^])
                option=${cur:0:i+1} typed=${cur:i+1}
                break
                ;;
            [AbBdDeEgmpPqQrR\]\[:~\;\*\`\(\)\$]) return 0 ;;
        esac
    done
    [[ -n $option ]] || return 0
    # Without a quote, a backslash escapes the character after it.
    [[ -z $quote ]] && typed=$(printf '%s' "$typed" | sed 's/\\\(.\)/\1/g')
    local name shown
    while IFS= read -r name; do
        [[ -n $name ]] || continue
        if [[ -n $quote ]]; then
            shown=$name
        else
            printf -v shown '%q' "$name"
        fi
        if [[ -d $name ]]; then
            COMPREPLY+=("$quote$option$shown/")
        else
            COMPREPLY+=("$quote$option$shown")
        fi
    done < <(compgen -f -- "$typed")
    # A directory is completed further; a file is done.
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    elif ((${#COMPREPLY[@]} == 1)) && [[ -n $quote ]]; then
        COMPREPLY[0]+=$quote
    fi
    return 0
}
complete -o default -F _vx vx
