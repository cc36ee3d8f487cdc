#!/usr/bin/env bash
# zav's own cost: zav over 100 measurements of 8192 points each, against the
# 100 runs of vok on the same files alone. The overhead (zav's time minus the
# runs' time, over the runs' time) should stay below 5 %.
#
# Usage: bench/zav_overhead.sh [BUILD_DIR] [REPEATS]
# Each timing is the best of REPEATS (default 3) rounds, taken alternately.
# The verdict uses processor time (user + system, the children's included),
# which other load on a shared machine disturbs far less than elapsed time;
# elapsed times are shown as well.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
repeats="${2:-3}"
files=100
points=8192

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target vok zav make_measurement -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$build/vok/vok" vok

# Measurements of one site: soils that differ a little from file to file.
: > job.zav
for i in $(seq 1 "$files"); do
    "$build/tools/make_measurement" --points "$points" --start 0.1 --stop 200 \
        --permittivity $((15 + i % 10)) --conductivity $((5 + i % 7)) \
        --permittivity-exponent -0.1 --conductivity-exponent 0.15 "m$i.s1p"
    echo "m$i.s1p $((1 + i % 3))" >> job.zav
done
for f in 0.2 0.5 1 2 5 10 20 50 100 150; do echo "$f" >> job.zav; done

# Runs a command and prints "elapsed cpu" in milliseconds, cpu being user +
# system time of the command and all its children.
measure() {
    local TIMEFORMAT='%R %U %S'
    local line
    line=$( { time "$@" >/dev/null 2>&1 </dev/null; } 2>&1 )
    awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<< "$line"
}
# The runs alone write as zav has vok write, through descriptor 3 (zav's is a
# file in memory; here a file in a private folder in $TMPDIR).
vok_runs() {
    local private
    private="$(mktemp -d)"
    for i in $(seq 1 "$files"); do ./vok "m$i.s1p" /dev/fd/3 3> "$private/results"; done
    rm -rf "$private"
}
zav_run() { "$build/zav/zav" job.zav > table.txt; }

best() { if [[ -z "$1" || $2 -lt $1 ]]; then echo "$2"; else echo "$1"; fi; }
runs_wall=""; runs_cpu=""; zav_wall=""; zav_cpu=""
for r in $(seq 1 "$repeats"); do
    read -r wall cpu < <(measure vok_runs)
    runs_wall=$(best "$runs_wall" "$wall"); runs_cpu=$(best "$runs_cpu" "$cpu")
    echo "round $r: vok runs alone: elapsed $wall ms, processor $cpu ms"
    read -r wall cpu < <(measure zav_run)
    zav_wall=$(best "$zav_wall" "$wall"); zav_cpu=$(best "$zav_cpu" "$cpu")
    echo "round $r: zav:            elapsed $wall ms, processor $cpu ms"
done

if ! grep -q "^ 10.0  $files " table.txt; then
    echo "zav's table lacks a full row at 10 MHz:" >&2
    cat table.txt >&2
    exit 1
fi
percent() { awk -v z="$1" -v r="$2" 'BEGIN { printf "%.2f", 100 * (z - r) / r }'; }
overhead=$(percent "$zav_cpu" "$runs_cpu")
echo "$files files of $points points, best of $repeats:"
echo "  processor time: vok runs alone $runs_cpu ms, zav $zav_cpu ms, overhead $overhead %"
echo "  elapsed time:   vok runs alone $runs_wall ms, zav $zav_wall ms," \
    "overhead $(percent "$zav_wall" "$runs_wall") %"
if awk -v o="$overhead" 'BEGIN { exit !(o >= 5) }'; then
    echo "zav's overhead is 5 % or more" >&2
    exit 1
fi
