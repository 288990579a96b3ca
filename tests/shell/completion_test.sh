#!/usr/bin/env bash
# The completions of vx. The bash one sourced and called as bash calls it,
# with COMP_WORDS and COMP_CWORD set: the option letters after a lone dash,
# file names inside the words of -f -F -u -U -^ -< and -}, nothing for other
# words. The zsh one loaded by zsh's completion system and called with its
# helpers in place; the fish one asked by fish itself (complete -C). zsh and
# fish are needed in CI, which installs them; elsewhere their cases are
# skipped with a message.
# Usage: completion_test.sh COMPLETION-SCRIPT VX ZSH-COMPLETION FISH-COMPLETION
set -u
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
vx=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
zsh_file=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
fish_file=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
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
# Letters whose text is no file name, and a plain word.
check '' vx -gno
check '' vx -qno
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

# A lone dash: every letter of vx -H, the shell's characters quoted as
# bash quotes them, so that the word typed is the option.
options=$("$vx" -H </dev/null | sed -n 's/^-\([^ ]\)[#*?]\{0,1\}  *[^ ].*/\1/p')
all=$(while IFS= read -r letter; do printf '%q\n' "-$letter"; done <<<"$options" | LC_ALL=C sort | paste -sd'|')
check "$all" vx -
check "$all" vx -a -
for quoted in '-g' '-\(' '-\<' '-\;' '-\&' '-\$' '-\{'; do
    grep -qxF -- "$quoted" < <(tr '|' '\n' <<<"$all") || { echo "FAIL: vx -<TAB> does not offer $quoted"; fail=1; }
done
check '' vx plain -

# zsh or fish is missing: a failure in CI, which installs both; a skip elsewhere.
missing() {
    if [ "${CI-}" = true ]; then
        echo "FAIL: $1 is not installed"
        fail=1
    else
        echo "completion: $1 is not installed, its cases are skipped"
    fi
}

# zsh: the file registers for vx in the completion system; called with
# _describe and _files replaced, a lone dash offers each letter with its
# -H entry, and the word of a file letter leaves the name to _files.
if command -v zsh >/dev/null; then
    got=$(cd "$work" && HOME=$work zsh -f -c '
        fpath=('"${zsh_file%/*}"' $fpath)
        autoload -Uz compinit && compinit -u -d "$HOME/.zcompdump"
        [[ ${_comps[vx]} == _vx ]] || { print "not registered: ${_comps[vx]-none}"; exit 1 }
        setopt extendedglob
        _describe() { local name=${@[-1]}; print -rl -- "${(@P)name}" }
        _files() { print -r -- "files after [$IPREFIX] for [$PREFIX]" }
        try() { words=("$@"); CURRENT=$#; PREFIX=${words[-1]}; IPREFIX=; _vx }
        try vx -
        try vx -t1fno
        try vx -gno
        try vx plain -fno' 2>&1)
    want_lines=(
        "-g:grip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)"
        "-\\::line * processed before any input"
        "files after [-t1f] for [no]"
        "files after [] for [-gno]"
        "files after [] for [-fno]"
    )
    for want in "${want_lines[@]}"; do
        grep -qxF -- "$want" <<<"$got" || { echo "FAIL: zsh: no line [$want] in:"; echo "$got" | head -5; fail=1; }
    done
    [ "$(grep -c '^-' <<<"$got")" -eq "$(grep -c . <<<"$options")" ] ||
        { echo "FAIL: zsh offers $(grep -c '^-' <<<"$got") letters, vx -H lists $(grep -c . <<<"$options")"; fail=1; }
else
    missing zsh
fi

# fish: asked as fish asks when the tab key is pressed.
if command -v fish >/dev/null; then
    got=$(cd "$work" && HOME=$work fish --no-config -c "source '$fish_file'
        complete -C 'vx -'; echo ---; complete -C 'vx -t1fno'; echo ---; complete -C 'vx plain -fno'" 2>&1)
    dash_part=${got%%---*}
    [ "$(grep -c $'^-.\t' <<<"$dash_part")" -eq "$(grep -c . <<<"$options")" ] ||
        { echo "FAIL: fish offers $(grep -c $'^-.\t' <<<"$dash_part") letters, vx -H lists $(grep -c . <<<"$options")"; fail=1; }
    for want in $'-g\tgrip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)' \
        $'-z\t+sound frequency after -B* (+=needs the console)' '-t1fnotes.txt' '-t1fnotes/'; do
        grep -qxF -- "$want" <<<"$got" || { echo "FAIL: fish: no line [$want] in:"; echo "$got" | head -5; fail=1; }
    done
    grep -q -- '-fnotes' <<<"${got##*---}" && { echo "FAIL: fish completes a file word after a plain word"; fail=1; }
else
    missing fish
fi

[ $fail -eq 0 ] && echo "completion: every case passed"
exit $fail
