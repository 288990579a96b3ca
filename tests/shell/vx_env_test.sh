#!/usr/bin/env bash
# The environment loader: sourced after `vx -=` it exports the block's
# variables into the shell, found on PATH beside vx; the ways it refuses.
# Usage: vx_env_test.sh VX VX-ENV
set -u
vx=$1 loader=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

[ "$(dirname "$loader")" = "$(dirname "$vx")" ] || say "vx-env is not beside vx: $loader"

# Each case runs in a fresh bash: the lines for vx -=, then the check.
load() {  # name, lines for vx -= (empty: none), script after sourcing, expected output, expected status
    local name=$1 lines=$2 after=$3 want=$4 want_status=$5 got status
    got=$(cd "$work" && env -i PATH="$(dirname "$vx"):/usr/bin:/bin" VXENV="$work/$name.block" EDITS="$lines" \
        bash --noprofile --norc -c '
            [ -n "$EDITS" ] && printf "%b" "$EDITS" | vx -=1 >/dev/null
            . vx-env; status=$?
            '"$after"'
            echo "status $status"' 2>&1)
    status=${got##*status }
    got=${got%status *}
    got=${got%$'\n'}
    [ "$got" = "$(printf "%b" "$want")" ] || say "$name: output [$got], expected [$(printf "%b" "$want")]"
    [ "$status" = "$want_status" ] || say "$name: status $status, expected $want_status"
}

load exported 'greeting=hello world\nCOUNT=3\n' 'bash -c '\''echo "$GREETING/$COUNT"'\''' 'hello world/3\n' 0
load value_with_equals 'PAIR=a=b\n' 'echo "$PAIR"' 'a=b\n' 0
load unchanged_values 'SPACES=  two  \nSTARS=*\n' 'echo "[$SPACES][$STARS]"' '[  two  ][*]\n' 0
load deleted 'A=1\nB=2\nA=\n' 'echo "${A-unset} $B"' 'unset 2\n' 0
load missing_block '' 'echo "${A-unset}"' 'unset\n' 0
load comment_name 'OK=1\n#NO=2\n' 'echo "$OK"' 'vx-env: #NO is no shell variable name; left out\n1\n' 0

# Other shells: zsh splits at NUL bytes as bash does and loads the block;
# dash has no read -d, and says so instead of loading nothing in silence.
# Both are needed in CI, which installs them; elsewhere a missing one is
# skipped with a message.
printf 'A=1\0B=two words\0\0' > "$work/other.block"
for shell in zsh dash; do
    if ! command -v "$shell" >/dev/null; then
        if [ "${CI-}" = true ]; then say "$shell is not installed"; else echo "vx-env: no $shell, its case is skipped"; fi
        continue
    fi
    flags=
    [ "$shell" = zsh ] && flags=-f
    got=$(cd "$work" && env -i PATH="$(dirname "$vx"):/usr/bin:/bin" VXENV="$work/other.block" \
        "$shell" $flags -c '. vx-env; rc=$?; echo "[${A-unset}][${B-unset}] status $rc"' 2>&1)
    case $shell in
        zsh) want='[1][two words] status 0' ;;
        dash) want="vx-env: this shell's read has no -d to split the block at its NUL bytes: source vx-env from bash, zsh or ksh
[unset][unset] status 1" ;;
    esac
    [ "$got" = "$want" ] || say "$shell: [$got], expected [$want]"
done

# Without VXENV the loader says so and returns 1; the shell goes on.
got=$(env -i PATH="$(dirname "$vx"):/usr/bin:/bin" bash --noprofile --norc -c '. vx-env; echo "status $?"' 2>&1)
[ "$got" = $'vx-env: VXENV names no block file\nstatus 1' ] || say "without VXENV: [$got]"

# Run as a command it says how to use it.
got=$("$loader" 2>&1)
status=$?
[ "$got" = 'vx-env: source it to load $VXENV into this shell: . vx-env' ] || say "run as a command: [$got]"
[ "$status" = 2 ] || say "run as a command: status $status"

[ $fail -eq 0 ] && echo "vx-env: every case passed"
exit $fail
