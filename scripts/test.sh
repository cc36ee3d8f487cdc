#!/usr/bin/env bash
# Builds everything and runs the whole test suite (the model on its inline
# exp, sin and cos; scripts/sanitize.sh runs it on the C library's).
# Every compiler warning fails the build here. The build is kept in build,
# apart from the demo's build-demo, so that neither rebuilds the other.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DVOK_LIBC_MATH=OFF -DVOK_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
