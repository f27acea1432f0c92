#!/usr/bin/env bash
# Runs every libFuzzer target to a number of inputs (ten million by default), the workers of
# each in parallel on the machine's cores (libFuzzer's fork mode), from its corpus in
# fuzz/corpus/<target>/. What a run finds that reaches new code is merged back into that corpus,
# keeping only the inputs that add to what is there. Ends non-zero on a crash, a leak, a
# time-out or an out-of-memory of any target; the input that caused it is kept in
# build/fuzz/artifacts/.
#   scripts/fuzz.sh [target ...]   (default: every fuzz_* target)
#   ZELK_FUZZ_RUNS      inputs per target (default 10000000)
#   ZELK_FUZZ_WORKERS   parallel workers per target (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute: a target may change its working directory.
root=$(pwd)
runs=${ZELK_FUZZ_RUNS:-10000000}
workers=${ZELK_FUZZ_WORKERS:-$(nproc)}

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELK_FUZZ=ON >/dev/null
cmake --build build/fuzz --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for fuzzer in build/fuzz/fuzz/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] && targets+=("$(basename "$fuzzer")")
  done
fi

artifacts=$root/build/fuzz/artifacts
mkdir -p "$artifacts"
failed=()
for target in "${targets[@]}"; do
  fuzzer=$root/build/fuzz/fuzz/$target
  corpus=$root/fuzz/corpus/$target
  mkdir -p "$corpus"
  work=$(mktemp -d)
  cp -r "$corpus/." "$work/"
  echo "fuzzing $target to $runs inputs with $workers workers"
  start=$(date +%s)
  # Fork mode passes over crashes, time-outs and out-of-memory unless told otherwise; a leak
  # ends a worker as a crash does.
  status=0
  "$fuzzer" -fork="$workers" -runs="$runs" -ignore_crashes=0 -ignore_timeouts=0 \
    -ignore_ooms=0 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work" >"$artifacts/$target.log" 2>&1 || status=$?
  grep -E '^#[0-9]+: ' "$artifacts/$target.log" | tail -n 1 || true
  grep -E 'INFO: fuzzed for|ERROR:|SUMMARY:|==ERROR|deadly signal|timeout|out-of-memory' \
    "$artifacts/$target.log" | tail -n 5 || true
  echo "$target: status $status after $(($(date +%s) - start)) s (log: $artifacts/$target.log)"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
  else
    # Only what adds to the kept corpus goes in.
    "$fuzzer" -merge=1 "$corpus" "$work" >"$artifacts/$target-merge.log" 2>&1
    echo "$target: corpus $(find "$corpus" -type f | wc -l) inputs"
  fi
  rm -rf "$work"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "All fuzz targets reached $runs inputs."
