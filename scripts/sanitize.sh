#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DVOK_SANITIZE=ON) in build-asan and runs the whole test suite there.
# Memory errors, leaks and undefined behaviour end the test that meets them.
#
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R Settings
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan

scripts/install-deps.sh
cmake -S . -B "$build" -DVOK_SANITIZE=ON -DVOK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

# Leaks inside system libraries that the programs cannot free are listed in
# scripts/lsan.supp with the reason for each.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
