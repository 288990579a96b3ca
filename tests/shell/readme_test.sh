#!/usr/bin/env bash
# The README's examples as tests: every indented block whose first line
# starts with "$ " is run as one bash script, with the vx under test (and
# vx-env beside it) first on PATH and no controlling terminal. The blocks
# run in order in one fresh directory, as a reader follows them, so a file
# made in one is there in the next. What each command prints, standard output and error together,
# must be the block's lines that follow it, byte for byte. The six tasks of
# the tour must each have such a block.
# Usage: readme_test.sh README.md VX
set -u
readme=$1 vx=$2
bindir=$(cd "$(dirname "$vx")" && pwd)
fail=0
blocks=0
say() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Between the outputs of two commands the script prints this line, so that
# each output is compared with the lines under its own command.
mark=$'\036'

# Runs the block gathered so far and compares; clears it.
heading='' script='' expected='' commands=''
finish_block() {
    [ -n "$script" ] || return 0
    blocks=$((blocks + 1))
    local got
    got=$(cd "$work" && env -i HOME="$work" PATH="$bindir:/usr/bin:/bin" \
        setsid -w bash --noprofile --norc -c "$script" </dev/null 2>&1; printf x)
    got=${got%x}
    if [ "$got" != "$expected" ]; then
        say "the README block under \"$heading\" prints otherwise"
        echo "commands:"
        printf '%s' "$commands"
        echo "difference (< README, > vx):"
        diff <(printf '%s' "$expected" | tr "$mark" '$') <(printf '%s' "$got" | tr "$mark" '$')
    fi
    done_headings+="$heading"$'\n'
    script='' expected='' commands=''
}

done_headings=''
in_code=0 indent=0
while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^(\ {4,})(.*)$ ]]; then
        spaces=${#BASH_REMATCH[1]} text=${BASH_REMATCH[2]}
        if ((!in_code)); then
            in_code=1 indent=$spaces
            [[ $text == '$ '* ]] || indent=-1  # a block of another kind
        fi
        ((indent >= 0)) || continue
        if [[ $text == '$ '* ]] && ((spaces == indent)); then
            script+="printf '%s\n' '$mark'"$'\n'"${text:2}"$'\n'
            expected+="$mark"$'\n'
            commands+="  ${text:2}"$'\n'
        else
            expected+="${line:indent}"$'\n'
        fi
        continue
    fi
    if ((in_code)) && [ -z "$line" ]; then continue; fi  # a blank line inside or after a block
    if ((in_code)); then
        finish_block
        in_code=0
    fi
    [[ $line == '#'* ]] && heading=${line##*# }
done <"$readme"
((in_code)) && finish_block

for task in "Select lines" "Cut columns" "Rewrite files in place" "Branch on the exit code" \
    "Ask for a key with a countdown" "Set variables for later commands"; do
    grep -qxF -- "$task" <<<"$done_headings" || say "the tour has no example for \"$task\""
done

[ $fail -eq 0 ] && echo "README: $blocks example blocks print what they show"
exit $fail
