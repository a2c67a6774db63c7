#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz) and runs each for a given time.
# Usage: scripts/fuzz.sh [-t seconds per target] [-p targets at a time] [target...]
#   targets: receive_display snapshot file_receiver zoo_board (all when none are named)
# Each target starts from its seed corpus (fuzz/corpus/<target>, never written) and keeps what
# it learns in build-fuzz/fuzz-corpus/<target>; inputs that break it go to
# build-fuzz/fuzz-artifacts/<target>/, its output to build-fuzz/fuzz-logs/<target>.log.
# Exits non-zero when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=1800
parallel=1
while getopts "t:p:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    p) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-p parallel] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(receive_display snapshot file_receiver zoo_board)

build=build-fuzz
echo "=== configure $build (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_FUZZ=ON >/dev/null
echo "=== build fuzz targets"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Inputs may be larger than the seeds: whole streams of records, whole screens of pixels.
max_len() {
  case $1 in
    receive_display) echo 20000 ;;
    zoo_board) echo 70000 ;;
    *) echo 4096 ;;
  esac
}

run_target() {
  local t=$1
  local corpus=$build/fuzz-corpus/$t artifacts=$build/fuzz-artifacts/$t log=$build/fuzz-logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # A run slower than 10 s is reported as a hang; every sanitizer report ends the run.
  if nice -n 10 "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
      -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    echo "--- $t: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1)"
  else
    echo "!!! $t found a fault; input in $artifacts, output in $log:"
    grep -E "ERROR|property broken|SUMMARY|Test unit written" "$log" | head -20 || true
    return 1
  fi
}

failed=0
running=0
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

if [ "$failed" -ne 0 ]; then
  echo "=== fuzzing found faults"
  exit 1
fi
echo "=== fuzzing found no faults"
