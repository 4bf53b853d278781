#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The baseline run against its references, all measured in this one run on
# this machine, in rounds after a warm-up round:
#   - without raw data, its CPU time (user + sys) against the bare generator
#     of a run of the same size (100 x FlipsPerTrial flips, summed the
#     fastest way), under the real clock (the run sleeps while it waits for
#     the clock between trials) and under a clock that moves at once;
#   - with raw data and their hashing, under the clock that moves at once,
#     its wall time against dd writing as many bytes to the same file system,
#     run right before it (each after a write of the same size, since the
#     first large write after a pause costs several times more), and its CPU
#     time against the sum of its parts measured apart: generating the
#     flips, formatting the lines, writing and hashing their bytes.
# Figures are the medians of the rounds, ratios the medians of each round's
# ratio.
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

# Column 3 is the wall time, 4 the CPU time in ms; the last two are the bytes and flips counters.
field() { awk -F, -v name="$2" -v col="$3" 'index($1, name) { print $col }' <<<"$1"; }
bench() { "$build/bench/bench_baseline" --benchmark_format=csv --benchmark_filter="$1" 2>/dev/null; }
# dd writing the bytes: "wall-ms cpu-ms".
dd_ms() {
  local start end t
  start=$(date +%s%N)
  t=$({ time dd if=/dev/zero of="$tmp/dd.out" bs=1M count="$1" iflag=count_bytes status=none; } 2>&1)
  end=$(date +%s%N)
  rm -f "$tmp/dd.out"
  awk -v wall="$(((end - start) / 1000))" '{ printf "%.1f %.1f", wall / 1000, ($1 + $2) * 1000 }' <<<"$t"
}
TIMEFORMAT='%3U %3S'
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
# Median, min and max of the numbers in a file, one a line.
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%9.2f %9.2f %9.2f", m, v[1], v[NR] }'; }

csv=$(bench 'raw:1/sleeps:0')
bytes=$(field "$csv" 'raw:1/sleeps:0' 11 | awk '{ printf "%.0f", $1 }')
flips=$(field "$csv" 'raw:1/sleeps:0' 12 | awk '{ printf "%.0f", $1 }')
export VESP_BENCH_BYTES=$bytes

for round in $(seq 0 "$rounds"); do
  plain=$(bench 'GeneratorSteps|raw:0')
  dd_ms "$bytes" >/dev/null  # the write after the pause
  read -r ddWall ddCpu <<<"$(dd_ms "$bytes")"
  parts=$(bench 'raw:1/sleeps:0|GenerateMasks|FormatLines|WriteBytes|HashBytes')
  # Round 0 is the warm-up.
  [ "$round" -eq 0 ] && continue
  generator=$(field "$plain" BM_GeneratorSteps 4)
  echo "$generator" >>"$tmp/generator"
  for clock in 0 1; do
    run=$(field "$plain" "raw:0/sleeps:$clock" 4)
    echo "$run" >>"$tmp/plain$clock"
    ratio "$run" "$generator" >>"$tmp/plainRatio$clock"
  done
  rawWall=$(field "$parts" 'raw:1/sleeps:0' 3)
  rawCpu=$(field "$parts" 'raw:1/sleeps:0' 4)
  sum=0
  for part in GenerateMasks FormatLines WriteBytes HashBytes; do
    time=$(field "$parts" "BM_$part" 4)
    echo "$time" >>"$tmp/$part"
    sum=$(awk -v a="$sum" -v b="$time" 'BEGIN { print a + b }')
  done
  echo "$ddWall" >>"$tmp/ddWall"
  echo "$ddCpu" >>"$tmp/ddCpu"
  echo "$rawWall" >>"$tmp/rawWall"
  echo "$rawCpu" >>"$tmp/rawCpu"
  echo "$sum" >>"$tmp/sum"
  ratio "$rawWall" "$ddWall" >>"$tmp/wallRatio"
  ratio "$rawCpu" "$sum" >>"$tmp/cpuRatio"
done

printf 'ms: %s rounds after a warm-up; %s flips, raw data %s bytes; %s processors\n\n' "$rounds" "$flips" "$bytes" "$(nproc)"
printf '%-56s %9s %9s %9s\n' "" median min max
printf '%-56s %s\n' "generator alone, CPU" "$(stats "$tmp/generator")"
printf '%-56s %s\n' "run without raw data, no waits, CPU" "$(stats "$tmp/plain0")"
printf '%-56s %s\n' "run without raw data, real clock, CPU" "$(stats "$tmp/plain1")"
printf '%-56s %s\n' "dd, the same bytes (bs=1M), wall" "$(stats "$tmp/ddWall")"
printf '%-56s %s\n' "dd, the same bytes (bs=1M), CPU" "$(stats "$tmp/ddCpu")"
printf '%-56s %s\n' "run with raw data and hashing, no waits, wall" "$(stats "$tmp/rawWall")"
printf '%-56s %s\n' "run with raw data and hashing, no waits, CPU" "$(stats "$tmp/rawCpu")"
printf '%-56s %s\n' "  apart: generating the flips, CPU" "$(stats "$tmp/GenerateMasks")"
printf '%-56s %s\n' "  apart: formatting the lines, CPU" "$(stats "$tmp/FormatLines")"
printf '%-56s %s\n' "  apart: writing the bytes, CPU" "$(stats "$tmp/WriteBytes")"
printf '%-56s %s\n' "  apart: hashing the bytes (SHA-256), CPU" "$(stats "$tmp/HashBytes")"
printf '%-56s %s\n' "  apart: the sum, CPU" "$(stats "$tmp/sum")"
printf '\nratios, each round against its own references\n'
printf '%-56s %s\n' "without raw data x the generator, no waits, CPU" "$(stats "$tmp/plainRatio0")"
printf '%-56s %s\n' "without raw data x the generator, real clock, CPU" "$(stats "$tmp/plainRatio1")"
printf '%-56s %s\n' "with raw data and hashing x dd, wall" "$(stats "$tmp/wallRatio")"
printf '%-56s %s\n' "with raw data and hashing x its parts apart, CPU" "$(stats "$tmp/cpuRatio")"
