#!/usr/bin/env bash
# `vok --csv` of an 8192-point one-port file against a plain batch conversion
# of the same file (target: at most 1.2 x), and, given a second vok program
# (for example one built before a change), that program's plain conversion
# against this one's.
#
# Runs alternate between the commands, ROUNDS rounds of RUNS runs each; the
# figures are medians per run over the rounds, processor time (user + system,
# which other load on a shared machine disturbs far less than elapsed time)
# and elapsed time.
#
#   bench/csv_run.sh [BUILD_DIR] [ROUNDS] [RUNS] [OTHER_VOK]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-15}"
runs="${3:-10}"
other="${4:-}"
cmake --build "$build" --target vok make_measurement -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/tools/make_measurement" --points 8192 --start 0.1 --stop 300 \
    --permittivity 18 --conductivity 12 --permittivity-exponent -0.12 \
    --conductivity-exponent 0.25 probe.s1p

# "elapsed cpu" in microseconds per run of the command, over RUNS runs.
measure() {
    local TIMEFORMAT='%R %U %S'
    local line
    line=$( { time for _ in $(seq 1 "$runs"); do "$@" >/dev/null 2>&1 </dev/null; done; } 2>&1 )
    awk -v n="$runs" '{ printf "%d %d\n", $1 * 1e6 / n, ($2 + $3) * 1e6 / n }' <<< "$line"
}
plain() { "$build/vok/vok" probe.s1p out.txt; }
csv() { "$build/vok/vok" --csv probe.s1p out.csv; }
older() { "$other" probe.s1p old.txt; }

commands=(plain csv)
[[ -n "$other" ]] && commands+=(older)
for c in "${commands[@]}"; do : > "$c.times"; done
for _ in $(seq 1 "$rounds"); do
    for c in "${commands[@]}"; do measure "$c" >> "$c.times"; done
done
"$build/vok/vok" --csv probe.s1p - | cmp -s - out.csv || { echo "--csv output differs" >&2; exit 1; }
[[ $(wc -l < out.csv) -eq 8193 ]] || { echo "out.csv lacks rows" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v k="$2" '{ print $k }' "$1.times" | median; }
ms() { awk -v u="$1" 'BEGIN { printf "%6.1f ms", u / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

plainCpu=$(column plain 2); plainWall=$(column plain 1)
csvCpu=$(column csv 2); csvWall=$(column csv 1)
echo "medians of $rounds rounds of $runs runs, 8192 points (per run):"
echo "  vok probe.s1p out.txt          processor $(ms "$plainCpu"), elapsed $(ms "$plainWall")"
echo "  vok --csv probe.s1p out.csv    processor $(ms "$csvCpu"), elapsed $(ms "$csvWall")" \
    "-> $(ratio "$csvCpu" "$plainCpu") x (elapsed $(ratio "$csvWall" "$plainWall") x); target at most 1.2 x"
if [[ -n "$other" ]]; then
    olderCpu=$(column older 2); olderWall=$(column older 1)
    echo "  $other probe.s1p old.txt    processor $(ms "$olderCpu"), elapsed $(ms "$olderWall")"
    echo "  this vok against it: processor $(ratio "$plainCpu" "$olderCpu") x," \
        "elapsed $(ratio "$plainWall" "$olderWall") x"
fi
if awk -v c="$csvCpu" -v p="$plainCpu" 'BEGIN { exit !(c > 1.2 * p) }'; then
    echo "--csv costs more than 1.2 x a plain conversion" >&2
    exit 1
fi
