#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy with the tree's .clang-tidy over every C++ file of src/,
# tests/, bench/ and help/ that the build directory compiles (the
# boundary probes aside: they are meant not to build), four at a time.
# Usage: tools/tidy.sh [BUILD_DIR] (a configured build, build/clang by
# default; make tidy configures it). Exits non-zero on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/clang}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "tidy: no $build/compile_commands.json; configure the build first (make tidy does)"
  exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -j "${JOBS:-4}" -quiet "^$root/(?!tests/boundary/)(src|tests|bench|help)/" >"$log" 2>&1 ||
  status=$?
# The findings only, without colours, each run's command line and counts.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -v -E '^(clang-tidy|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter)' ||
  true
exit "$status"
