#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang in build/fuzz and runs each one for a
# short, bounded time on a copy of its seed corpus (fuzz/corpus/<name>).
# Prints one line per target; exits non-zero when one of them crashed.
# A crashing input is copied into the target's corpus, so that it stays a
# test case once committed. FUZZ_SECONDS sets the time per target, JOBS the
# build's parallelism (4).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-10}
mkdir -p "$build"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DVESP_FUZZ=ON -DVESP_TESTS=OFF -DVESP_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { echo "fuzz: configuring failed, see build/fuzz/configure.log"; exit 1; }
cmake --build "$build" --target fuzzers -j "${JOBS:-4}" >"$build/build.log" 2>&1 ||
  { echo "fuzz: building failed, see build/fuzz/build.log"; exit 1; }

work=$(mktemp -d /tmp/vesp-fuzz-run-XXXXXX)
trap 'rm -rf "$work"' EXIT

run_target() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/crashes"
  cp "$root/fuzz/corpus/$name"/* "$dir/corpus/" 2>/dev/null
  (cd "$dir" && TMPDIR=$dir timeout $((seconds + 60)) "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$dir/crashes/" corpus >"$dir/log" 2>&1)
  echo $? >"$dir/rc"
}

names=()
for corpus in "$root"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  names+=("$name")
  run_target "$name" &
done
wait

failed=0
for name in "${names[@]}"; do
  dir=$work/$name
  rc=$(cat "$dir/rc")
  runs=$(grep -o 'Done [0-9]* runs' "$dir/log" | grep -o '[0-9]*' || echo "?")
  if [ "$rc" = 0 ]; then
    echo "fuzz $name: ok, $runs runs in ${seconds}s"
  else
    failed=1
    kept=""
    for crash in "$dir"/crashes/*; do
      [ -e "$crash" ] || continue
      cp "$crash" "$root/fuzz/corpus/$name/"
      kept="$kept fuzz/corpus/$name/$(basename "$crash")"
    done
    cp "$dir/log" "$build/$name.log"
    echo "fuzz $name: FAILED (status $rc), log in build/fuzz/$name.log, input kept as${kept:- (none)}"
  fi
done
exit $failed
