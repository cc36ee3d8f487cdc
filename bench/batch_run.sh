#!/usr/bin/env bash
# Whole `vok` batch runs of an 8192-point one-port Touchstone file against the
# fit of the same points alone. Target: a whole run within 1.3 x the fit.
#
# Both come from load_bench, in one process, their repetitions interleaved at
# random so that a machine whose speed drifts from minute to minute weighs on
# both alike: BM_WholeBatchRun starts vok as zav does (posix_spawn, no shell)
# and times it from start to exit, writing a new results file (replacing:0)
# or replacing the one of the run before (replacing:1); BM_FitOnly fits the
# impedances of the file, prepared beforehand.
#
#   bench/batch_run.sh [build directory] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repetitions=${2:-10}
cmake --build "$build" --target vok load_bench -j2 >/dev/null

out=$("$build/bench/load_bench" --benchmark_filter='BM_FitOnly|BM_WholeBatchRun' \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=console --benchmark_color=false 2>/dev/null)

# Medians: real time and, for whole runs, the run's own CPU time (run_cpu_ms).
awk -v n="$repetitions" '
  function counter(name,   i) {
    for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2)
  }
  !/_median / { next }
  $1 ~ /^BM_FitOnly/ { fit = $2 }
  $1 ~ /replacing:0/ { fresh = $2; freshCpu = counter("run_cpu_ms") }
  $1 ~ /replacing:1/ { again = $2; againCpu = counter("run_cpu_ms") }
  END {
    printf "medians of %d interleaved repetitions, 8192 points:\n", n
    printf "  fit alone (BM_FitOnly)                 %5.1f ms\n", fit
    printf "  whole run, new results file            %5.1f ms real, %5.1f ms CPU: %.2f x the fit (CPU %.2f x)\n",
           fresh, freshCpu, fresh / fit, freshCpu / fit
    printf "  whole run, replacing the results file  %5.1f ms real, %5.1f ms CPU: %.2f x the fit (CPU %.2f x)\n",
           again, againCpu, again / fit, againCpu / fit
    printf "  target: at most 1.30 x\n"
  }' <<<"$out"
