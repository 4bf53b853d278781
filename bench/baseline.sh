#!/usr/bin/env bash
# The baseline run's CPU time (user + sys) against its two references,
# all measured in this one run on this machine:
#   - the bare generator steps of a run of the same size (100 x FlipsPerTrial);
#   - dd writing as many bytes as the run with raw data writes.
# The run with the real clock sleeps while it waits for the clock between
# trials; the same run under a clock that moves at once shows what those
# waits cost.
#
# Usage: bench/baseline.sh [build directory]
#   The directory defaults to build-bench, configured as a Release build
#   when it does not exist yet. VESP_BENCH_FLIPS sets the flips per trial
#   (99999, the largest the setup screen allows, by default).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESP_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_baseline >/dev/null

csv=$("$build/bench/bench_baseline" --benchmark_format=csv 2>/dev/null)

# Column 4 is the CPU time in ms; the last two are the bytes and flips counters.
field() { awk -F, -v name="$1" -v col="$2" 'index($1, name) { print $col }' <<<"$csv"; }
generator=$(field BM_GeneratorSteps 4)
plain=$(field 'raw:0/sleeps:1' 4)
raw=$(field 'raw:1/sleeps:1' 4)
plainInstant=$(field 'raw:0/sleeps:0' 4)
rawInstant=$(field 'raw:1/sleeps:0' 4)
bytes=$(field 'raw:1/sleeps:1' 11 | awk '{ printf "%.0f", $1 }')
flips=$(field BM_GeneratorSteps 12 | awk '{ printf "%.0f", $1 }')

# dd writing the same bytes in 1 MiB blocks; the best of three.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TIMEFORMAT='%3U %3S'
best=""
for _ in 1 2 3; do
  t=$({ time dd if=/dev/zero of="$tmp/dd.out" bs=1M count="$bytes" iflag=count_bytes status=none; } 2>&1)
  ms=$(awk '{ printf "%.1f", ($1 + $2) * 1000 }' <<<"$t")
  if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  rm -f "$tmp/dd.out"
done
dd=$best

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
difference() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }

printf 'CPU time (user + sys), ms; %s flips, raw data %s bytes\n\n' "$flips" "$bytes"
printf '%-46s %9.1f\n' "generator steps alone" "$generator"
printf '%-46s %9.1f\n' "dd, the same bytes (bs=1M, best of 3)" "$dd"
printf '\n%-46s %9s %9s\n' "baseline run" "real clock" "no waits"
printf '%-46s %9.1f %9.1f\n' "without raw data" "$plain" "$plainInstant"
printf '%-46s %9s %9s\n' "  x the generator steps" "$(ratio "$plain" "$generator")" "$(ratio "$plainInstant" "$generator")"
printf '%-46s %9.1f %9.1f\n' "with raw data" "$raw" "$rawInstant"
printf '%-46s %9s %9s\n' "  x dd" "$(ratio "$raw" "$dd")" "$(ratio "$rawInstant" "$dd")"
printf '%-46s %9.1f %9.1f\n' "  the raw data's share (with - without)" "$(difference "$raw" "$plain")" \
  "$(difference "$rawInstant" "$plainInstant")"
printf '%-46s %9s %9s\n' "  the share x dd" "$(ratio "$(difference "$raw" "$plain")" "$dd")" \
  "$(ratio "$(difference "$rawInstant" "$plainInstant")" "$dd")"
