#!/usr/bin/env bash
# `vok --png` of an 8192-point one-port Touchstone file against a plain batch
# conversion of the same file, as whole program runs (start to exit, as a
# script or zav would start them). Target: the picture within 1.2 x the
# conversion. Runs are interleaved (conversion, picture of plot 1, picture of
# plot 2) so that a machine whose speed drifts weighs on all alike; the
# figures are medians.
#
#   bench/png_export.sh [build directory] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
repetitions=${2:-30}
cmake --build "$build" --target vok make_measurement -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of vok of its own, its settings in an empty folder: no vok.ini, as
# on a fresh machine.
cp "$build/vok/vok" "$work/vok"
export XDG_CONFIG_HOME="$work/config"
"$build/tools/make_measurement" --points 8192 "$work/probe.s1p" >/dev/null
cd "$work"

# One run of the command, its output thrown away: "real cpu" in seconds, the
# CPU time being the process's own (user + system), which other work on a
# busy machine disturbs less than the real time.
TIMEFORMAT='%3R %3U %3S'
run_times() {
  local t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}

: >batch.times; : >plot1.times; : >plot2.times
./vok probe.s1p probe.txt; ./vok --png probe.s1p probe.png  # warm the file cache
for ((i = 0; i < repetitions; ++i)); do
  run_times ./vok probe.s1p probe.txt >>batch.times
  run_times ./vok --png probe.s1p probe.png >>plot1.times
  run_times ./vok --png probe.s1p probe-2.png --plot 2 >>plot2.times
done

# Median of column k (1 real, 2 CPU) in milliseconds.
median() { awk -v k="$2" '{ print $k }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] * 1000 }'; }
awk -v n="$repetitions" \
  -v b="$(median batch.times 1)" -v bc="$(median batch.times 2)" \
  -v p1="$(median plot1.times 1)" -v p1c="$(median plot1.times 2)" \
  -v p2="$(median plot2.times 1)" -v p2c="$(median plot2.times 2)" 'BEGIN {
  printf "medians of %d interleaved runs, 8192 points (real, CPU):\n", n
  printf "  batch conversion (vok FILE OUT.txt)         %6.1f ms  %6.1f ms\n", b, bc
  printf "  picture of plot 1 (vok --png FILE OUT.png)  %6.1f ms  %6.1f ms: %.2f x (CPU %.2f x)\n", p1, p1c, p1 / b, p1c / bc
  printf "  picture of plot 2 (--plot 2)                %6.1f ms  %6.1f ms: %.2f x (CPU %.2f x)\n", p2, p2c, p2 / b, p2c / bc
  printf "  target: at most 1.20 x the conversion\n"
}'
