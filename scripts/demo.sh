#!/usr/bin/env bash
# Builds the programs, converts the bundled example measurement and runs the
# example job: zav over four measurements of one site.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vok zav
build/vok/vok examples/probe.s1p build/probe.txt
cat build/probe.txt
# zav keeps zav.ini in its working directory: the job runs in a copy.
rm -rf build/site
mkdir -p build/site
cp examples/site.zav examples/north.s1p examples/south.s1p examples/east.s1p examples/west.csv build/site/
(cd build/site && ../zav/zav site.zav </dev/null)
