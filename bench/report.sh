#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vspreport over a data directory of 32,000 sessions (the most the session
# counter gives: card sessions of 4 sets and psychokinesis sessions of 10
# trials), against cat reading the same files into /dev/null, all in this
# one run on this machine. Prints the median wall time of each and the
# ratios; the aim is at most 3 x.
#
# Usage: bench/report.sh [build directory]
#   The directory defaults to build-bench, configured as a Release build
#   when it does not exist yet. VESP_BENCH_RUNS sets the runs (5),
#   VESP_BENCH_SESSIONS the sessions (32000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${VESP_BENCH_RUNS:-5}
sessions=${VESP_BENCH_SESSIONS:-32000}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESP_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target vspreport >/dev/null

work=$(mktemp -d /tmp/vesp-report-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
data=$work/DATA
python3 "$root/bench/report_data.py" "$data" "$sessions"
echo "data: $(find "$data" -type f | wc -l) files, $(du -sh "$data" | cut -f1)"

# The median of a command's wall times in seconds, after one warm-up run.
median() {
  local times=() t start end
  "$@" >/dev/null 2>&1
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
  done
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  awk -v us="$t" 'BEGIN { printf "%.3f", us / 1e6 }'
}

catAll() { (cd "$data" && cat -- * >/dev/null); }
csvTrials() { "$build/vspreport" --format csv --trials --out "$work/out" "$data"; }
text() { "$build/vspreport" --format text "$data" >/dev/null; }

cat=$(median catAll)
csv=$(median csvTrials)
txt=$(median text)
echo "cat of the files:        ${cat} s"
echo "--format csv --trials:   ${csv} s  ($(awk -v a="$csv" -v b="$cat" 'BEGIN { printf "%.2f", a / b }') x cat)"
echo "--format text:           ${txt} s  ($(awk -v a="$txt" -v b="$cat" 'BEGIN { printf "%.2f", a / b }') x cat)"
echo "trials.csv: $(wc -l <"$work/out/trials.csv") rows"
