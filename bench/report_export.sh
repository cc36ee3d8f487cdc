#!/usr/bin/env bash
# Report pictures of an 8192-point one-port Touchstone file (a soil whose
# permittivity and conductivity change over 0.3 to 300 MHz) as whole program
# runs, start to exit, as a script would start them: `vok --png --style
# report`, `vok --svg` and `vok --pdf`, against a plain batch conversion of
# the same file. Target: each picture within 150 ms. With a previous vok
# (another build's), its plain conversion is timed in the same rounds, so that
# the ratio shows whether a conversion got slower. Runs are interleaved so
# that a machine whose speed drifts weighs on all alike; the figures are
# medians of the real time and of the CPU time (user + system, which other
# work on a busy machine disturbs less).
#
#   bench/report_export.sh [build directory] [repetitions] [previous vok]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
repetitions=${2:-20}
previous=${3:-}
cmake --build "$build" --target vok make_measurement -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copies of vok and vok-panel of their own: no vok.ini beside them.
cp "$build/vok/vok" "$build/vok/vok-panel" "$work/"
if [ -n "$previous" ]; then
  mkdir "$work/previous"
  cp "$previous" "$work/previous/vok"
fi
"$build/tools/make_measurement" --points 8192 --start 0.3 --stop 300 \
  --permittivity-exponent -0.1 --conductivity-exponent 0.2 "$work/probe.s1p" >/dev/null
cd "$work"

TIMEFORMAT='%3R %3U %3S'
run_times() {
  local t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}

names=(batch png svg pdf)
commands=("./vok probe.s1p probe.txt"
          "./vok --png probe.s1p probe.png --style report"
          "./vok --svg probe.s1p probe.svg"
          "./vok --pdf probe.s1p probe.pdf")
if [ -n "$previous" ]; then
  names+=(previous)
  commands+=("./previous/vok probe.s1p previous.txt")
fi
for c in "${commands[@]}"; do $c; done  # warm the file cache
for n in "${names[@]}"; do : >"$n.times"; done
for ((i = 0; i < repetitions; ++i)); do
  for k in "${!names[@]}"; do
    # shellcheck disable=SC2086
    run_times ${commands[$k]} >>"${names[$k]}.times"
  done
done

# Median of column k (1 real, 2 CPU) in milliseconds.
median() { awk -v k="$2" '{ print $k }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] * 1000 }'; }
printf 'medians of %d interleaved runs, 8192 points (real, CPU):\n' "$repetitions"
b=$(median batch.times 1); bc=$(median batch.times 2)
printf '  batch conversion (vok FILE OUT.txt)        %6.1f ms  %6.1f ms\n' "$b" "$bc"
for n in png svg pdf; do
  r=$(median "$n.times" 1); c=$(median "$n.times" 2)
  printf '  report %-3s                                 %6.1f ms  %6.1f ms: %.2f x the conversion\n' \
    "$n" "$r" "$c" "$(awk -v a="$r" -v b="$b" 'BEGIN { print a / b }')"
done
printf '  target: each report picture within 150 ms\n'
if [ -n "$previous" ]; then
  p=$(median previous.times 1); pc=$(median previous.times 2)
  printf '  previous vok, batch conversion             %6.1f ms  %6.1f ms: this one %.2f x (CPU %.2f x)\n' \
    "$p" "$pc" "$(awk -v a="$b" -v b="$p" 'BEGIN { print a / b }')" "$(awk -v a="$bc" -v b="$pc" 'BEGIN { print a / b }')"
fi
