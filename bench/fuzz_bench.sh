#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target for a set time, one after another, on a copy of its
# seed corpus, and prints for each: the executions, executions per second,
# the coverage (edges, "cov") and features ("ft") reached, and the corpus
# it grew. The seed corpora are left as they are.
#
# Usage: bench/fuzz_bench.sh [seconds per target] [target ...]
#   60 seconds by default; every target under fuzz/corpus by default.
#   The targets are built as tools/fuzz.sh builds them, in build/fuzz.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${1:-60}
shift || true
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DVESP_FUZZ=ON -DVESP_TESTS=OFF -DVESP_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { echo "fuzz bench: configuring failed, see build/fuzz/configure.log"; exit 1; }
cmake --build "$build" --target fuzzers >"$build/build.log" 2>&1 ||
  { echo "fuzz bench: building failed, see build/fuzz/build.log"; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

work=$(mktemp -d /tmp/vesp-fuzz-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '%-16s %10s %8s %7s %7s %7s  %s\n' target execs exec/s cov ft corpus status
for name in "${targets[@]}"; do
  dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/crashes"
  cp "$root/fuzz/corpus/$name"/* "$dir/corpus/" 2>/dev/null || true
  status=ok
  (cd "$dir" && TMPDIR=$dir timeout $((seconds + 60)) "$build/fuzz/fuzz_$name" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/crashes/" corpus >"$dir/log" 2>&1) ||
    status="FAILED, log kept in build/fuzz/bench_$name.log"
  [ "$status" = ok ] || cp "$dir/log" "$build/bench_$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || echo "?")
  last=$(grep -E '^#[0-9]+' "$dir/log" | grep 'cov:' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  corp=$(grep -o 'corp: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  printf '%-16s %10s %8s %7s %7s %7s  %s\n' "$name" "$execs" "$rate" "$cov" "$ft" "$corp" "$status"
done
