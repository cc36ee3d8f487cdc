#!/usr/bin/env bash
# Draws the pictures of the README and docs/ with the built programs, as a
# user would, on the bundled examples: the plot window's look of
# examples/probe.s1p (plot.png) and of the example job examples/site.zav
# (zav.png), the report figures of both (report-vok.png, report-zav.png) and
# the console panel as it opens on probe.s1p (panel.png, by render_panel).
# The programs run from a folder of their own with a settings folder that
# holds no vok.ini, so every picture is a first run's: the example file's
# probe, the window's start size and grid.
#
#   tools/render_pictures.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target vok vok-panel zav render_panel -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/* "$work/"
cp "$build/vok/vok" "$build/vok/vok-panel" "$build/zav/zav" "$build/tools/render_panel" "$work/"
(cd "$work" &&
  export HOME="$work" XDG_CONFIG_HOME="$work/config" &&
  ./vok --png probe.s1p plot.png &&
  ./zav --png site.zav zav.png &&
  ./vok --png probe.s1p report-vok.png --style report &&
  ./zav --png site.zav report-zav.png --style report &&
  ./render_panel probe.s1p panel.png)
for picture in panel plot zav report-vok report-zav; do
  cp "$work/$picture.png" docs/
  echo "docs/$picture.png"
done
