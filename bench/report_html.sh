#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vspreport --format html over a data directory of recorded sessions (card
# sessions of 4 sets and psychokinesis sessions of 10 trials), against
# --format csv --trials of the same directory, both in this one run on this
# machine. Prints the median wall time of each, their ratio, the pages
# written per second, the size of the report and its bytes per session
# (page and plot), and the largest resident memory of html against that of
# --format text (without PNG, and with --png).
#
# Usage: bench/report_html.sh [build directory]
#   The directory defaults to build-bench, configured as a Release build
#   when it does not exist yet. VESP_BENCH_RUNS sets the runs (3),
#   VESP_BENCH_SESSIONS the sessions (4000; the counter allows 32000);
#   VESP_BENCH_PNG=0 leaves out the run with --png.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${VESP_BENCH_RUNS:-3}
sessions=${VESP_BENCH_SESSIONS:-4000}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESP_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target vspreport >/dev/null

work=$(mktemp -d /tmp/vesp-report-html-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
data=$work/DATA
python3 "$root/bench/report_data.py" "$data" "$sessions"

# The median of a command's wall times in seconds, after one warm-up run;
# the report written before is removed first, untimed.
median() {
  local times=() start end
  "$@" >/dev/null 2>&1
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/html"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
  done
  awk -v us="$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" 'BEGIN { printf "%.3f", us / 1e6 }'
}

csv() { "$build/vspreport" --format csv --trials --out "$work/csv" "$data"; }
html() { "$build/vspreport" --format html --out "$work/html" "$data"; }
png() { "$build/vspreport" --format html --png --out "$work/html" "$data"; }
# The largest resident memory of vspreport with these options in MB.
peak() {
  rm -rf "$work/html"
  /usr/bin/time -f %M -o "$work/rss" "$build/vspreport" "$@" "$data" >/dev/null 2>&1
  awk 'END { printf "%.0f", $1 / 1024 }' "$work/rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

csvTime=$(median csv)
htmlTime=$(median html)
pages=$(find "$work/html" -name '*.html' | wc -l)
sessionBytes=$(find "$work/html/sessions" -type f -print0 | xargs -0 cat | wc -c)
echo "sessions: $sessions, processors: $(nproc)"
echo "--format csv --trials:  ${csvTime} s"
echo "--format html:          ${htmlTime} s  ($(ratio "$htmlTime" "$csvTime") x csv)"
echo "pages: $pages ($(awk -v p="$pages" -v t="$htmlTime" 'BEGIN { printf "%.0f", p / t }') a second), report: $(du -sh "$work/html" | cut -f1)"
echo "per session (page and plot): $(awk -v b="$sessionBytes" -v s="$sessions" 'BEGIN { printf "%.1f", b / s / 1000 }') KB"
mkdir -p "$work/text"
textPeak=$(peak --format text --out "$work/text")
htmlPeak=$(peak --format html --out "$work/html")
echo "largest resident memory: text ${textPeak} MB, html ${htmlPeak} MB ($(ratio "$htmlPeak" "$textPeak") x text)"
if [ "${VESP_BENCH_PNG:-1}" = 1 ]; then
  pngTime=$(median png)
  echo "--format html --png:    ${pngTime} s  ($(ratio "$pngTime" "$csvTime") x csv), report: $(du -sh "$work/html" | cut -f1)"
fi
