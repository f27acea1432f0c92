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
./scripts/check-package-version.sh
./scripts/build.sh ci

# The builds the tests do not run from (the Debian package as the README makes it, without the
# suite, which runs here; the source without debian/, built and installed as upstream; the release
# flavour the README's run.sh starts; the fuzzers, optimised with both sanitizers) go beside the
# tests, one after the other: most tests wait on a serial line at 4800 baud, so a machine of few
# cores would otherwise sit idle through them. Not niced: on a machine busy with others' work a
# niced build would get a tenth of its share and hold the whole run.
side=$(mktemp -d)
trap 'rm -rf "$side"' EXIT
(
  set -e
  exec </dev/null >"$side/builds.log" 2>&1
  DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" ./scripts/package-deb.sh
  ./scripts/check-upstream-tree.sh
  ./scripts/build.sh release zelk-tunebench
  if [ -f fuzz/CMakeLists.txt ]; then
    CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELK_FUZZ=ON
    cmake --build build/fuzz --parallel "$(nproc)"
  fi
) &
builds=$!

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Three tests a core, as they spend most of their time waiting (at most 24, each holds its
# sanitizers' memory). The package's own test waits for the package.
jobs=$(($(nproc) * 3))
[ "$jobs" -le 24 ] || jobs=24
tests=0
ctest --test-dir build/ci --output-on-failure --parallel "$jobs" --label-exclude package || tests=$?
status=0
wait "$builds" || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$side/builds.log" >&2
  echo "the package, release or fuzz build failed (status $status)" >&2
  exit 1
fi
ctest --test-dir build/ci --output-on-failure --label-regex package || tests=1
[ "$tests" -eq 0 ] || exit 1
# Each command the README shows, as a newcomer runs it.
./scripts/check-readme.sh

if [ -f fuzz/CMakeLists.txt ]; then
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
