#!/usr/bin/env bash
# Builds the programs and their manual pages in build-demo, converts the
# bundled example measurement and runs the example job: zav over four
# measurements of one site. build-demo is the demo's own folder, so that the
# test build (scripts/test.sh, in build) and the demo never rebuild each
# other's files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-demo
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building vok, zav and their manual pages in $build/ (some minutes the first time) ..."
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j"$(nproc)" --target vok zav manpages; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi

echo "\$ $build/vok/vok examples/probe.s1p $build/probe.txt"
"$build/vok/vok" examples/probe.s1p "$build/probe.txt"
echo "\$ head -n 3 $build/probe.txt"
head -n 3 "$build/probe.txt" | tr -d '\r'
# zav keeps zav.ini in its working directory: the job runs in a copy.
rm -rf "$build/site"
mkdir -p "$build/site"
cp examples/site.zav examples/north.s1p examples/south.s1p examples/east.s1p examples/west.csv \
  "$build/site/"
echo "\$ cd $build/site && ../zav/zav site.zav"
(cd "$build/site" && ../zav/zav site.zav </dev/null)
