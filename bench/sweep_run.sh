#!/usr/bin/env bash
# What `vok --sweep` adds to the instrument's own sweep, 401 points, against
# the tests' simulated instrument on a pseudo-terminal that answers at once.
# Targets: the whole sweep from opening the port to the saved file below
# 50 ms; the reply's check and the save below 2 ms.
#
# From sweep_bench (see its header), medians of interleaved repetitions:
# BM_SweepToSavedFile401 is the sweep in one process; BM_VokSweepRun401 less
# BM_VokConvert401 is the sweep's part of a whole `vok --sweep ... RESULTS`
# run, process start included; BM_CheckAndSave401 with durable:0 saves into
# $TMPDIR (not flushed), durable:1 into the build folder, flushed to the disk
# as a measurement outside $TMPDIR is.
#
#   bench/sweep_run.sh [build directory] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repetitions=${2:-10}
cmake --build "$build" --target vok sweep_bench -j2 >/dev/null

out=$("$build/bench/sweep_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=console --benchmark_color=false 2>/dev/null)

awk -v n="$repetitions" '
  !/_median / { next }
  $1 ~ /^BM_CheckReply401/ { check = $2 }
  $1 ~ /durable:0/ { quick = $2 }
  $1 ~ /durable:1/ { flushed = $2 }
  $1 ~ /^BM_SweepToSavedFile401/ { sweep = $2 }
  $1 ~ /^BM_VokSweepRun401/ { run = $2 }
  $1 ~ /^BM_VokConvert401/ { convert = $2 }
  END {
    printf "medians of %d interleaved repetitions, 401 points:\n", n
    printf "  check of the reply and the file text %6.3f ms\n", check / 1000
    printf "  check and save, not flushed          %6.2f ms (target below 2 ms)\n", quick
    printf "  check and save, flushed to the disk  %6.2f ms\n", flushed
    printf "  port opened to saved file            %6.2f ms (target below 50 ms)\n", sweep
    printf "  vok --sweep ... RESULTS              %6.2f ms, of which the conversion %.2f ms:\n", run, convert
    printf "    the sweep adds                     %6.2f ms\n", run - convert
  }' <<<"$out"
