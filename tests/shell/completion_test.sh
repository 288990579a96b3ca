#!/usr/bin/env bash
# The bash completion of vx, sourced and called as bash calls it, with
# COMP_WORDS and COMP_CWORD set: file names inside the words of -f -F -u
# -U -^ -< and -}, nothing for other words.
# Usage: completion_test.sh COMPLETION-SCRIPT VX
set -u
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
vx=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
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
# The file letter after flags and numbers in the same word.
check '-afnotes.txt|-afnotes/' vx -afno
check '-l3L-5fnotes.txt|-l3L-5fnotes/' vx -l3L-5fno
check '-X13{3-^notes.txt|-X13{3-^notes/' vx '-X13{3-^no'
check '' vx -gxfno
# Letters whose text is no file name, and option letters themselves.
check '' vx -gno
check '' vx -qno
check '' vx -
check '' vx no
# After a plain word every word is plain.
check '' vx plain -fno
check '' vx -a plain -fno

# Every letter of vx -H, so that the script's letter classes follow the
# option table: a flag or a number lets the -f after it be completed, a
# text letter takes the rest of the word, and the file letters complete.
letters=0
while IFS= read -r entry; do
    letter=${entry:1:1} mark=${entry:2:1}
    [ "$letter" = @ ] && continue
    letters=$((letters + 1))
    case $mark in
        '') check "-${letter}fnotes.txt|-${letter}fnotes/" vx "-${letter}fno" ;;
        '#' | '?') check "-${letter}12fnotes.txt|-${letter}12fnotes/" vx "-${letter}12fno" ;;
        '*') case $letter in
                 [fFuU\<\}^]) check "-${letter}notes.txt|-${letter}notes/" vx "-${letter}no" ;;
                 *) check '' vx "-${letter}fno" ;;
             esac ;;
    esac
done < <("$vx" -H </dev/null | sed -n 's/^\(-[^ ]\)\([#*?]\)\{0,1\}  *[^ ].*/\1\2/p')
[ "$letters" -ge 70 ] || { echo "FAIL: vx -H listed only $letters letters"; fail=1; }

[ $fail -eq 0 ] && echo "completion: every case passed"
exit $fail
