#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Opens an HTML report in headless chromium: its index, one session page and
# one subject page are loaded from disk, their DOM is checked for the tables,
# the plot with its boundary and the group's charts, screenshots of the
# session page and of a robustness chart must show their drawn traces, and
# the page must print.
# Usage: open_in_browser.sh REPORT_DIR SESSION_PAGE (relative to REPORT_DIR)
# Exit status 0 when all is well or chromium is missing (with SKIP), 1 on a fault.
set -u
report=$(cd "$1" && pwd)
page=$2
here=$(cd "$(dirname "$0")" && pwd)

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIP: chromium is not installed"
  exit 0
fi
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Each run has a profile of its own, so that parallel runs never meet.
chrome() {
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
    --user-data-dir="$work/profile" "$@" 2>>"$work/chromium.log"
}

python3 "$here/check_report.py" "$report" || fail "the report's pages or plots are malformed"

chrome --dump-dom "file://$report/index.html" >"$work/index.dom" || fail "chromium could not open index.html"
grep -q '<table class="subjects">' "$work/index.dom" || fail "index.html shows no subjects table"
grep -Eq '<a href="subjects/subject-[0-9]+[a-z0-9-]*\.html">' "$work/index.dom" || fail "index.html links no subject page"

chrome --dump-dom "file://$report/$page" >"$work/session.dom" || fail "chromium could not open $page"
grep -q '<table class="details">' "$work/session.dom" || fail "$page shows no details table"
grep -q '<table class="figures">' "$work/session.dom" || fail "$page shows no results table"
grep -q '<svg xmlns="http://www.w3.org/2000/svg" class="plot"' "$work/session.dom" || fail "$page shows no plot"
grep -q '<text [^>]*class="title"[^>]*>[^<]' "$work/session.dom" || fail "the plot of $page has no title as text"
grep -Eq '<a href="session-[0-9]+[a-z0-9-]*\.svg">SVG</a>' "$work/session.dom" || fail "$page links no SVG file of its plot"

# The plot lies within the first 900 rows of a session page; its traces take
# their colours from report.css, which virtual time lets load before the
# shot however busy the machine is.
chrome --window-size=1000,900 --virtual-time-budget=10000 --screenshot="$work/session.png" "file://$report/$page" >/dev/null ||
  fail "chromium took no screenshot"
python3 "$here/check_report.py" --screenshot "$work/session.png" || fail "the screenshot of $page shows no plot"

# The session's plot is labelled with its simultaneous boundary beside the pointwise envelope.
grep -q 'simultaneous boundary' "$work/session.dom" || fail "$page does not name the simultaneous boundary of its plot"

# The subject and test pages and the index show the group's charts: the
# robustness curve drawn in a screenshot of its own.
subject=$(cd "$report" && ls subjects/*.html | head -n 1)
chrome --dump-dom "file://$report/$subject" >"$work/subject.dom" || fail "chromium could not open $subject"
for chart in forest robustness histogram; do
  grep -Eq "<img src=\"subject-[0-9]+[a-z0-9-]*-$chart\.svg\"" "$work/subject.dom" || fail "$subject shows no $chart chart"
done
grep -Eq '<img src="overall-[0-9]+[a-z0-9-]*-forest\.svg"' "$work/index.dom" || fail "index.html shows no forest chart per test"
curve=$(cd "$report" && ls subjects/*-robustness.svg | head -n 1)
chrome --window-size=660,320 --screenshot="$work/curve.png" "file://$report/$curve" >/dev/null ||
  fail "chromium took no screenshot of $curve"
python3 "$here/check_report.py" --screenshot "$work/curve.png" || fail "the robustness chart $curve shows no curve"

# Printed, the page (under its print stylesheet) must give a PDF document.
chrome --print-to-pdf="$work/session.pdf" --no-pdf-header-footer "file://$report/$page" >/dev/null ||
  fail "chromium could not print $page"
[ "$(head -c 5 "$work/session.pdf")" = "%PDF-" ] || fail "printing $page gave no PDF"
echo "PASS: $report opened in chromium"
