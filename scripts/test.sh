#!/usr/bin/env bash
# Fresh machine to test verdict: installs what is missing, builds with -Werror under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, then the fuzzers (built
# optimised, with both sanitizers) for a bounded time each. Any failure or sanitizer report
# fails the run. scripts/fuzz.sh runs them to ten million inputs each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/setup.sh --packaging
./scripts/check-layers.sh
./scripts/check-build-depends.sh
./scripts/build.sh ci
# The Debian package, made once as the README makes it: the package's test takes it.
./scripts/package-deb.sh >/dev/null

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build/ci --output-on-failure --parallel "$(nproc)"
# Each command the README shows, as a newcomer runs it.
./scripts/check-readme.sh

if [ -f fuzz/CMakeLists.txt ]; then
  CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELK_FUZZ=ON >/dev/null
  cmake --build build/fuzz --parallel "$(nproc)"
  for fuzzer in build/fuzz/fuzz/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
    corpus="fuzz/corpus/$(basename "$fuzzer")"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    echo "fuzzing $(basename "$fuzzer") for ${ZELK_FUZZ_SECONDS:-20} s"
    "$fuzzer" -max_total_time="${ZELK_FUZZ_SECONDS:-20}" -print_final_stats=1 "$work" 2>&1 | tail -n 5
    rm -rf "$work"
  done
fi
echo "All tests passed."
