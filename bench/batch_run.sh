#!/usr/bin/env bash
# Times whole `vok` batch runs on an 8192-point one-port Touchstone file and
# compares the best run with the best fit of the same points alone
# (load_bench's BM_FitOnly). Target: a whole run within 1.3 x the fit alone.
#
#   bench/batch_run.sh [build directory] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-15}
cmake --build "$build" --target vok make_measurement load_bench -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same file as load_bench writes.
"$build/tools/make_measurement" --points 8192 --start 0.1 --stop 300 \
  --permittivity 18 --conductivity 12 --permittivity-exponent -0.12 --conductivity-exponent 0.25 \
  --dimensions "300 20 80 10 2 0 0 0 mm d" --digits 10 "$work/probe.s1p"

best_real=
best_cpu=
TIMEFORMAT='%R %U %S'
for ((i = 0; i < runs; i++)); do
  times=$( { time "$build/vok/vok" "$work/probe.s1p" "$work/out.txt" >/dev/null; } 2>&1 )
  read -r real user sys <<<"$times"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
  if [[ -z $best_real ]] || awk -v a="$real" -v b="$best_real" 'BEGIN { exit !(a < b) }'; then best_real=$real; fi
  if [[ -z $best_cpu ]] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
done
lines=$(wc -l <"$work/out.txt")

# Best repetition of the fit alone, in milliseconds (real and CPU time).
read -r fit_real fit_cpu < <("$build/bench/load_bench" --benchmark_filter=BM_FitOnly \
  --benchmark_repetitions="$runs" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_FitOnly[^"]*"/ && !/_(mean|median|stddev|cv)"/ {
             if (r == "" || $3 < r) r = $3; if (c == "" || $4 < c) c = $4 }
           END { printf "%.3f %.3f\n", r, c }')

awk -v br="$best_real" -v bc="$best_cpu" -v fr="$fit_real" -v fc="$fit_cpu" -v n="$runs" -v l="$lines" 'BEGIN {
  printf "vok batch run, 8192 points (%d results lines), best of %d: %.1f ms real, %.1f ms CPU\n", l, n, br * 1000, bc * 1000
  printf "fit alone (load_bench BM_FitOnly), best of %d:        %.1f ms real, %.1f ms CPU\n", n, fr, fc
  printf "ratio whole run / fit alone: %.2f real, %.2f CPU (target <= 1.30)\n", br * 1000 / fr, bc * 1000 / fc
}'
