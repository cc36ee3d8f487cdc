#!/usr/bin/env bash
# Builds the programs and converts the bundled example measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vok
build/vok/vok examples/probe.s1p build/probe.txt
cat build/probe.txt
