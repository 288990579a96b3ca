#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds; exits non-zero when one finds
# a crash, a sanitizer report, a time-out, a leak or a broken property.
#
#   fuzz/run.sh SECONDS
#
# BUILD_DIR: the fuzz build (default build-fuzz), configured with clang and
# -DVX_FUZZ=ON and built there when missing. FUZZ_PARALLEL: how many targets
# run at the same time (default 3). FUZZ_TARGETS: the targets to run
# (default all). The corpus of each target grows in BUILD_DIR/corpus/TARGET,
# first seeded from the test tables; findings are kept in
# BUILD_DIR/findings/TARGET, logs in BUILD_DIR/logs/TARGET.log.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS}
build=${BUILD_DIR:-build-fuzz}
parallel=${FUZZ_PARALLEL:-3}

if [ ! -f "$build/build.ninja" ]; then
  CXX=${CXX_FUZZ:-clang++} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON \
    -DBUILD_TESTING=OFF -DVX_WERROR=ON || exit 2
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-6}" || exit 2

targets=${FUZZ_TARGETS:-$(cd "$build" && ls fuzz_* | grep -v '\.' | sort)}
[ -n "$targets" ] || { echo "no fuzz targets in $build" >&2; exit 2; }
mkdir -p "$build/corpus" "$build/findings" "$build/logs"
if [ ! -f "$build/corpus/.seeded" ]; then
  python3 fuzz/seeds.py . "$build/corpus" >/dev/null || exit 2
  touch "$build/corpus/.seeded"
fi

run_target() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=4096 -print_final_stats=1 \
    -dict=fuzz/vx.dict -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" >"$build/logs/$t.log" 2>&1
}

failed=0
pids=()
names=()
for t in $targets; do
  run_target "$t" &
  pids+=($!)
  names+=("$t")
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || { echo "FINDING in ${names[0]}: see $build/logs/${names[0]}.log" >&2; failed=1; }
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "FINDING in ${names[$i]}: see $build/logs/${names[$i]}.log" >&2; failed=1; }
done

# One line per target: executions, their rate, coverage and features.
for t in $targets; do
  log="$build/logs/$t.log"
  done_line=$(grep -E '^#[0-9]+\s+DONE' "$log" | tail -1)
  rate=$(grep -E 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  echo "$t: ${done_line:-no DONE line (see $log)} average exec/s: ${rate:-?}"
done
exit $failed
