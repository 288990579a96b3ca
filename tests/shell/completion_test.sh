#!/usr/bin/env bash
# The bash completion of vx, sourced and called as bash calls it, with
# COMP_WORDS and COMP_CWORD set: file names inside the words of -f -F -u
# -U -^ -< and -}, nothing for other words.
# Usage: completion_test.sh COMPLETION-SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p notes/sub
touch notes.txt notes/a.txt 'two words.txt' other.log
fail=0

# shellcheck source=/dev/null
source "$script"
complete -p vx | grep -q -- '-F _vx' || { echo "FAIL: the script registers no completion for vx"; fail=1; }

# expected replies joined by | in sorted order, then the words of the line.
check() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _vx vx "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|')
    if [ "$got" != "$want" ]; then
        echo "FAIL: ${COMP_WORDS[*]}: got [$got], expected [$want]"
        fail=1
    fi
}

check '-fnotes.txt|-fnotes/' vx -fno
check '-Fnotes/a.txt|-Fnotes/sub/' vx -Fnotes/
check '-uother.log' vx -uot
check '-Uother.log' vx -Uot
check '-^notes.txt|-^notes/' vx '-^no'
check '-<notes.txt|-<notes/' vx '-<no'
check '-\<notes.txt|-\<notes/' vx '-\<no'
check '-}other.log' vx '-}ot'
check '-ftwo\ words.txt' vx -ftw
check '-ftwo\ words.txt' vx '-ftwo\ w'
check "'-ftwo words.txt'" vx "'-ftw"
check '-fnotes.txt|-fnotes/|-fother.log|-ftwo\ words.txt' vx -f
check '-fnotes.txt|-fnotes/' vx -{3 -X13 -qa -rb -fno
check '' vx -fnothing
# Letters whose text is no file name, and option letters themselves.
check '' vx -gno
check '' vx -qno
check '' vx -
check '' vx no
# After a plain word every word is plain.
check '' vx plain -fno
check '' vx -a plain -fno

[ $fail -eq 0 ] && echo "completion: every case passed"
exit $fail
