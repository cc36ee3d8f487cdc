#!/usr/bin/env bash
# Draws the README's report pictures with the built programs, as a user
# would: vok on examples/probe.s1p and zav on the example job
# examples/site.zav, each a PNG in the report style at its default size, into
# docs/ (report-vok.png, report-zav.png). The programs run from a folder of
# their own, without a vok.ini, so the pictures show the example file's probe.
#
#   tools/render_report_pictures.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target vok zav -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/* "$work/"
cp "$build/vok/vok" "$build/vok/vok-panel" "$build/zav/zav" "$work/"
(cd "$work" &&
  ./vok --png probe.s1p report-vok.png --style report &&
  ./zav --png site.zav report-zav.png --style report)
cp "$work/report-vok.png" "$work/report-zav.png" docs/
echo docs/report-vok.png docs/report-zav.png
