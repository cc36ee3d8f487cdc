#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every input under fuzz/regressions/, then
# fuzzes each target for a bounded time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET[:SECONDS]...]   (default 15 s, all targets)
#   FUZZ_PARALLEL=2 scripts/fuzz.sh 300                          two targets at a time
#   scripts/fuzz.sh 10 instrument_dialogue:300 job_file          one target longer
#
# Targets: measurement_reader plot_view settings_file job_file results_file picture_template
# instrument_dialogue.
# New corpus entries go to build-fuzz/corpus/<target>; a failing input is written
# to build-fuzz/artifacts/<target>/ and makes the script fail. Keep such an input
# under fuzz/regressions/<target>/ once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(measurement_reader plot_view settings_file job_file results_file picture_template
  command_line instrument_dialogue)
parallel=${FUZZ_PARALLEL:-1}
build=build-fuzz

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DVOK_FUZZ=ON -DVOK_TESTS=OFF -DVOK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
# TARGET:SECONDS gives one target a time of its own.
declare -A seconds_of
names=()
for entry in "${targets[@]}"; do
  name=${entry%%:*}
  seconds_of[$name]=$seconds
  if [ "$entry" != "$name" ]; then seconds_of[$name]=${entry#*:}; fi
  names+=("$name")
done
targets=("${names[@]}")

# Inputs that once failed must pass now.
for target in "${targets[@]}"; do
  regressions=(fuzz/regressions/"$target"/*)
  [ -e "${regressions[0]}" ] || continue
  if ! "$build/fuzz/fuzz_$target" "${regressions[@]}" >"$build/regressions-$target.log" 2>&1; then
    echo "fuzz_$target: a regression input fails again, see $build/regressions-$target.log"
    status=1
  else
    echo "fuzz_$target: ${#regressions[@]} regression inputs pass"
  fi
done

# Per-target options: longer inputs for the readers of whole files.
options_for() {
  case $1 in
    measurement_reader | plot_view) echo "-max_len=32768 -dict=fuzz/measurement_reader.dict" ;;
    settings_file) echo "-max_len=4096 -dict=fuzz/settings_file.dict" ;;
    results_file) echo "-max_len=16384" ;;
    instrument_dialogue) echo "-max_len=32768 -dict=fuzz/instrument_dialogue.dict" ;;
    *) echo "-max_len=4096" ;;
  esac
}

run_target() {
  local target=$1
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  local seeds=("fuzz/corpus/$target")
  # The plot window starts from the measurement reader's seeds.
  [ "$target" = plot_view ] && seeds=(fuzz/corpus/measurement_reader)
  # shellcheck disable=SC2046
  "$build/fuzz/fuzz_$target" $(options_for "$target") -max_total_time="${seconds_of[$target]}" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "${seeds[@]}" >"$build/fuzz-$target.log" 2>&1
}

report() {
  local target=$1 code=$2 log="$build/fuzz-$1.log"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$code" -eq 0 ]; then
    echo "fuzz_$target: ${runs:-?} runs in ${seconds_of[$target]} s, no failure"
  else
    echo "fuzz_$target: FAILED after ${runs:-?} runs, see $log and $build/artifacts/$target/"
    grep -m3 -E "ERROR|runtime error|SUMMARY" "$log" || true
    status=1
  fi
}

running=()
for target in "${targets[@]}"; do
  run_target "$target" &
  running+=("$!:$target")
  if [ ${#running[@]} -ge "$parallel" ]; then
    for entry in "${running[@]}"; do
      code=0
      wait "${entry%%:*}" || code=$?
      report "${entry#*:}" "$code"
    done
    running=()
  fi
done
for entry in "${running[@]}"; do
  code=0
  wait "${entry%%:*}" || code=$?
  report "${entry#*:}" "$code"
done
exit $status
