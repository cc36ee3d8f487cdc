#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DVOK_SANITIZE=ON) in build-asan and runs the whole test suite there.
# Memory errors, leaks and undefined behaviour end the test that meets them.
# This build also evaluates the probe model with the C library's exp, sin and
# cos (-DVOK_LIBC_MATH=ON), so that CI runs the tests both ways: scripts/test.sh
# with the inline functions, this script with the library's.
#
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R Settings
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan

scripts/install-deps.sh
cmake -S . -B "$build" -DVOK_SANITIZE=ON -DVOK_LIBC_MATH=ON -DVOK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The tests of the SDL window run on SDL's dummy video driver here (they take
# SDL_VIDEODRIVER from the environment when it is set). The offscreen driver
# draws through the system's EGL and Mesa libraries, which keep allocations
# until the process ends and are unloaded before LeakSanitizer looks, so those
# leaks cannot even be told apart by library name in a suppressions file.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
