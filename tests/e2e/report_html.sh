#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The HTML report of a data directory that the real tester wrote: one
# Clairvoyance set played by keys in a tmux pane by a subject whose name
# holds markup characters, then `vspreport --format html --out DIR`, whose
# pages are checked for structure and escaping and opened in headless chromium.
#   $1: the CMake binary directory (the programs are $1/vsptest3 and $1/vspreport).
set -u

build=${1:?usage: report_html.sh <cmake binary dir>}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.bash"
require_programs vsptest3 vspreport
# fontconfig's configuration lives as long as the process; the sanitizer takes it for a leak.
export LSAN_OPTIONS="suppressions=$here/../report_html/lsan.supp"


write_setup
start_program "$build/vsptest3"
pass_help_question
expect "Main Menu"
keys Enter                                   # Clairvoyance Test
add_subject "ANN <B> & O'NEIL" F 1 "Clairvoyance Test"
play_card_set
text "calm & <quiet>"
keys Enter
expect "Main Menu"
exit_tester
[[ -f "$work/CL000001.001" ]] || fail "the tester wrote no trial data file: $(ls "$work")"

report="$(mktemp -d)/report"
trap 'cleanup; rm -rf "$(dirname "$report")"' EXIT
"$build/vspreport" --format html "$work" >"$work/out.log" 2>&1
[[ $? -eq 2 ]] || fail "--format html without --out is not a usage error: $(cat "$work/out.log")"
"$build/vspreport" --format html --out "$report" "$work" >"$work/out.log" 2>&1 ||
  fail "vspreport --format html failed: $(cat "$work/out.log")"

session_page=$(cd "$report" && ls sessions/session-1-cl000001-001.html 2>/dev/null) ||
  fail "no page for session CL000001.001: $(cd "$report" && ls -R)"
grep -q "ANN &lt;B&gt; &amp; O&#39;NEIL" "$report/index.html" || fail "index.html does not show the escaped subject name"
grep -q "calm &amp; &lt;quiet&gt;" "$report/$session_page" || fail "the session page does not show the escaped notes"
! grep -rq "<B>" "$report" --include=*.html || fail "a page holds the subject name unescaped"
[[ -s "${report}/${session_page%.html}.svg" ]] || fail "no SVG file of the session plot"
[[ ! -e "${report}/${session_page%.html}.png" ]] || fail "a PNG of the session plot without --png"
"$build/vspreport" --format html --png --out "$report" "$work" >"$work/out.log" 2>&1 ||
  fail "vspreport --format html --png failed: $(cat "$work/out.log")"
[[ -s "${report}/${session_page%.html}.png" ]] || fail "no PNG of the session plot with --png"

result=$(bash "$here/../report_html/open_in_browser.sh" "$report" "$session_page") || fail "$result"
echo "$result"
echo "PASS: the HTML report of the tester's data directory"
