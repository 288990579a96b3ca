#!/usr/bin/env bash
# Filewise rewriting in place across cores, run by hand:
#   bash bench/filewise.sh [path/to/vx] [runs]
# 1. 2000 small files rewritten by xargs -P 8 batches of 50, checked equal
#    to a serial run's result, with no temporary file left in TMPDIR.
# 2. 1000 files of 200 KB rewritten in place, against sed -i on copies of
#    the same files: the median of the runs, and the ratio vx / sed.
set -euo pipefail

vx=$(realpath "${1:-build/vx}")
runs=${2:-5}
work=$(mktemp -d "${BENCH_DIR:-/tmp}/vx-filewise-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"

# Files of lines of words, some with an a, deterministic.
make_files() {  # directory count bytes
    local dir=$1 count=$2 bytes=$3
    mkdir -p "$dir"
    python3 - "$dir" "$count" "$bytes" <<'EOF'
import os, random, sys
d, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(20261224)
words = "alpha beta gamma delta a an the banana cat dog tree stone water".split()
lines = []
while sum(len(l) for l in lines) < 64 * 1024:
    lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(1, 12))) + "\n")
block = "".join(lines).encode()
for i in range(count):
    sub = os.path.join(d, "d%02d" % (i % 20))
    os.makedirs(sub, exist_ok=True)
    data = (block * (size // len(block) + 1))[:size - 1] + b"\n"
    with open(os.path.join(sub, "f%04d.txt" % i), "wb") as f:
        f.write(data[i % 97:] + data[:i % 97])
EOF
}

seconds() {  # command...: wall seconds of one run
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

rewrite_vx() {  # directory parallel
    (cd "$1" && find . -name '*.txt' -printf '-f%p\0' | xargs -0 -P "$2" -n 50 "$vx" -{3 -X13 -qa -rb)
}
rewrite_sed() {  # directory parallel
    (cd "$1" && find . -name '*.txt' -print0 | xargs -0 -P "$2" -n 50 sed -i s/a/b/g)
}
no_temporary_left() {
    if [ -n "$(ls -A "$TMPDIR")" ]; then
        echo "FAIL: temporary files left in TMPDIR" >&2
        exit 1
    fi
}

echo "== 2000 small files, xargs -P 8 -n 50 against a serial run"
make_files "$work/small" 2000 4096
cp -a "$work/small" "$work/serial"
cp -a "$work/small" "$work/parallel"
t_serial=$(seconds rewrite_vx "$work/serial" 1)
t_parallel=$(seconds rewrite_vx "$work/parallel" 8)
diff -r "$work/serial" "$work/parallel" >/dev/null || { echo "FAIL: parallel result differs" >&2; exit 1; }
diff -r "$work/small" "$work/serial" >/dev/null && { echo "FAIL: nothing was rewritten" >&2; exit 1; }
no_temporary_left
printf 'serial %.3f s, parallel %.3f s, speed-up %.2f; results equal, no temporary file left\n' \
    "$t_serial" "$t_parallel" "$(echo "$t_serial / $t_parallel" | bc -l)"

echo "== 1000 files of 200 KB in place: vx -{3 -X13 -qa -rb against sed -i s/a/b/g (median of $runs)"
make_files "$work/big" 1000 204800
vx_times=() sed_times=()
for ((r = 0; r < runs; r++)); do
    rm -rf "$work/vx" "$work/sed"
    cp -a "$work/big" "$work/vx"
    cp -a "$work/big" "$work/sed"
    sync
    vx_times+=("$(seconds rewrite_vx "$work/vx" 1)")
    sed_times+=("$(seconds rewrite_sed "$work/sed" 1)")
    diff -r "$work/vx" "$work/sed" >/dev/null || { echo "FAIL: vx and sed results differ" >&2; exit 1; }
    no_temporary_left
done
t_vx=$(printf '%s\n' "${vx_times[@]}" | median)
t_sed=$(printf '%s\n' "${sed_times[@]}" | median)
printf 'vx %.3f s, sed %.3f s, ratio %.2f (target at most 1.0)\n' "$t_vx" "$t_sed" "$(echo "$t_vx / $t_sed" | bc -l)"
