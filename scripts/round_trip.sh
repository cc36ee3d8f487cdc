#!/usr/bin/env bash
# Writes many random measurement files (every variant, unit, data form,
# parameter letter, companion file, dimensions line and its place, number
# spelling, line end, keyword lines and noise blocks over soils of real ground)
# and checks that loading each gives back its soil at every point. The test
# suite runs 300 of them; this runs as many as asked, from any first seed.
# A failure names its seed: VOK_ROUND_TRIP_SEED=<seed> VOK_ROUND_TRIP_FILES=1
# with the same test binary repeats just that file.
#
#   scripts/round_trip.sh [FILES] [FIRST_SEED]     (default 20000 files from seed 1)
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-20000}
first=${2:-1}
build=${BUILD_DIR:-build}
cmake --build "$build" --target input_tests -j2 >/dev/null
VOK_ROUND_TRIP_FILES=$files VOK_ROUND_TRIP_SEED=$first \
  "$build/tests/input/input_tests" --gtest_filter='RoundTrip.RandomFilesGiveBackTheirSoilAtEveryPoint'
