#!/usr/bin/env bash
# Long fuzzing, not part of the test command: runs every fuzz target (ASan + UBSan, optimised,
# built in build/fuzz-long) for SECONDS on its corpus (the kept seeds and regression files
# under tests/fuzz/corpus/TARGET, and the corpus the test command's short runs grow,
# build/sanitize/fuzz-corpus/TARGET), KVR_FUZZ_JOBS targets at a time (default 2, the
# machine's cores), and prints each target's executions per second and total executions.
#
# A finding (crash, timeout, leak, too much memory) is saved as build/logs/fuzz-long/TARGET-*
# and the target's line says FOUND; keep it as a regression file under
# tests/fuzz/corpus/TARGET/regressions/ with its fix (the replay tests then run it).
#   usage: scripts/fuzz-long.sh SECONDS [TARGET ...]   (no TARGET: every target)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

seconds=${1:-}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
shift
jobs=${KVR_FUZZ_JOBS:-2}

mkdir -p build/logs
log=build/logs/fuzz-long-build.log
# A build of its own: the sanitizers as in the sanitize build, but optimised (that build is
# a debug build, three to four times slower under the fuzzer). The configuration lists the
# targets; then only they are built.
build=build/fuzz-long
echo "building the fuzz targets in $build (ASan + UBSan, optimised) ..."
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
     -DCMAKE_CXX_COMPILER=clang++ -DKVR_SANITIZE=ON >"$log" 2>&1; then
  tail -n 40 "$log"; echo "fuzz-long: configuring $build failed" >&2; exit 1
fi
mapfile -t targets < <(grep -v '^$' "$build/fuzz-targets.txt")
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-long: no fuzz targets in $build/fuzz-targets.txt" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  for wanted in "$@"; do
    if ! printf '%s\n' "${targets[@]}" | grep -qx -- "$wanted"; then
      echo "fuzz-long: no fuzz target $wanted (there are: ${targets[*]})" >&2
      exit 2
    fi
  done
  targets=("$@")
fi
if ! cmake --build "$build" -j2 --target "${targets[@]}" >>"$log" 2>&1; then
  tail -n 40 "$log"; echo "fuzz-long: building the fuzz targets failed" >&2; exit 1
fi

out=build/logs/fuzz-long
rm -rf "$out"
mkdir -p "$out"

# run_target TARGET: one libFuzzer run; its log and exit status go to $out.
run_target() {
  local target=$1 corpus=build/sanitize/fuzz-corpus/$1 seeds=tests/fuzz/corpus/$1
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=
  "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$out/$target-" "$corpus" $seeds >"$out/$target.log" 2>&1
  echo $? >"$out/$target.status"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time: ${targets[*]}"
start=$SECONDS
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

# fuzz_stat LOG NAME: a number from libFuzzer's final statistics, or from its last status line.
fuzz_stat() {
  local value
  value=$(grep -Eo "^stat::$2: *[0-9]+" "$1" | tail -n 1 | grep -Eo '[0-9]+$')
  if [ -z "$value" ] && [ "$2" = number_of_executed_units ]; then
    value=$(grep -Eo '^#[0-9]+' "$1" | tail -n 1 | tr -d '#')
  fi
  echo "${value:-0}"
}

failed=0
echo
printf '%-28s %10s %14s  %s\n' target exec/s executions result
for target in "${targets[@]}"; do
  log=$out/$target.log
  status=$(cat "$out/$target.status" 2>/dev/null || echo 1)
  runs=$(fuzz_stat "$log" number_of_executed_units)
  speed=$(fuzz_stat "$log" average_exec_per_sec)
  findings=$(find "$out" -maxdepth 1 -name "$target-*" | wc -l)
  result=ok
  if [ "$status" -ne 0 ] || [ "$findings" -gt 0 ]; then
    result="FOUND ($findings file(s) in $out, log $log)"
    failed=$((failed + 1))
  fi
  printf '%-28s %10s %14s  %s\n' "$target" "$speed" "$runs" "$result"
done
echo "wall time: $((SECONDS - start)) s"
[ "$failed" -eq 0 ]
