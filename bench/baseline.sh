#!/usr/bin/env bash
# The baseline run's CPU time (user + sys) against its references, all
# measured in this one run on this machine, in rounds that alternate:
#   - the bare generator of a run of the same size (100 x FlipsPerTrial
#     flips, summed the fastest way);
#   - dd writing as many bytes as the run with raw data writes, to the same
#     file system.
# A write of the same size goes first, since the first large write after
# a pause costs several times more. The run with the real clock sleeps
# while it waits for the clock between trials; the same run under a clock
# that moves at once shows what those waits cost. Figures are the medians
# of the rounds, ratios the medians of each round's ratio.
#
# Usage: bench/baseline.sh [build directory]
#   The directory defaults to build-bench, configured as a Release build
#   when it does not exist yet. VESP_BENCH_FLIPS sets the flips per trial
#   (99999, the largest the setup screen allows, by default),
#   VESP_BENCH_ROUNDS the rounds (5).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${VESP_BENCH_ROUNDS:-5}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESP_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_baseline >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Column 4 is the CPU time in ms; the last two are the bytes and flips counters.
field() { awk -F, -v name="$2" -v col="$3" 'index($1, name) { print $col }' <<<"$1"; }
TIMEFORMAT='%3U %3S'
dd_ms() {
  local t
  t=$({ time dd if=/dev/zero of="$tmp/dd.out" bs=1M count="$1" iflag=count_bytes status=none; } 2>&1)
  rm -f "$tmp/dd.out"
  awk '{ printf "%.1f", ($1 + $2) * 1000 }' <<<"$t"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Median, min and max of the numbers in a file, one a line.
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%9.2f %9.2f %9.2f", m, v[1], v[NR] }'; }

bytes=""
for round in $(seq 0 "$rounds"); do
  csv=$("$build/bench/bench_baseline" --benchmark_format=csv 2>/dev/null)
  if [ -z "$bytes" ]; then
    bytes=$(field "$csv" 'raw:1/sleeps:1' 11 | awk '{ printf "%.0f", $1 }')
    flips=$(field "$csv" BM_GeneratorSteps 12 | awk '{ printf "%.0f", $1 }')
  fi
  dd=$(dd_ms "$bytes")
  # Round 0 is the warm-up.
  [ "$round" -eq 0 ] && continue
  generator=$(field "$csv" BM_GeneratorSteps 4)
  echo "$generator" >>"$tmp/generator"
  echo "$dd" >>"$tmp/dd"
  for clock in 0 1; do
    plain=$(field "$csv" "raw:0/sleeps:$clock" 4)
    raw=$(field "$csv" "raw:1/sleeps:$clock" 4)
    echo "$plain" >>"$tmp/plain$clock"
    echo "$raw" >>"$tmp/raw$clock"
    ratio "$plain" "$generator" >>"$tmp/plainRatio$clock"
    echo >>"$tmp/plainRatio$clock"
    ratio "$raw" "$dd" >>"$tmp/rawRatio$clock"
    echo >>"$tmp/rawRatio$clock"
  done
done

printf 'CPU time (user + sys), ms: %s rounds after a warm-up; %s flips, raw data %s bytes\n\n' "$rounds" "$flips" "$bytes"
printf '%-48s %9s %9s %9s\n' "" median min max
printf '%-48s %s\n' "generator alone" "$(stats "$tmp/generator")"
printf '%-48s %s\n' "dd, the same bytes (bs=1M)" "$(stats "$tmp/dd")"
printf '%-48s %s\n' "baseline run without raw data, no waits" "$(stats "$tmp/plain0")"
printf '%-48s %s\n' "baseline run without raw data, real clock" "$(stats "$tmp/plain1")"
printf '%-48s %s\n' "baseline run with raw data, no waits" "$(stats "$tmp/raw0")"
printf '%-48s %s\n' "baseline run with raw data, real clock" "$(stats "$tmp/raw1")"
printf '\nratios, each round against its own references\n'
printf '%-48s %s\n' "without raw data x the generator, no waits" "$(stats "$tmp/plainRatio0")"
printf '%-48s %s\n' "without raw data x the generator, real clock" "$(stats "$tmp/plainRatio1")"
printf '%-48s %s\n' "with raw data x dd, no waits" "$(stats "$tmp/rawRatio0")"
printf '%-48s %s\n' "with raw data x dd, real clock" "$(stats "$tmp/rawRatio1")"
