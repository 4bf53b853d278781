#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A session killed in the middle (kill -9, no chance to write its close) is
# closed as interrupted by the next start of the tester, with the hashes of
# what its files hold; vspreport --verify lists it and exits 0, and exits 1
# once its trial data file is changed afterwards.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: journal_interrupted.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3 vspreport


printf '\r\n\r\n 255 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$work/VSPSETUP.TBL"
start_program "$build/vsptest3"
pass_help_question
expect "Main Menu"
keys Down
keys Down
keys Enter                                   # Psychokinesis Test
add_subject "KILLED TESTER" F 4
expect "PREPARE YOURSELF"
keys Enter
expect "Press Any Key to continue" 10       # trial 1 is written
shell=$(tmx display -p -t e2e '#{pane_pid}')
tester=$(pgrep -P "$shell" -x vsptest3)
[[ -n "$tester" ]] || fail "no tester process under the pane's shell $shell"
kill -KILL "$tester"
expect "EXIT=137" 5

journal="$work/VTJOURNL.LOG"
[[ $(wc -l <"$journal") -eq 2 ]] ||
  fail "a killed session should leave the station's key and its opening entry only: $(cat "$journal")"

restart_program "$build/vsptest3"
pass_help_question
expect "Main Menu"
exit_tester
[[ $(wc -l <"$journal") -eq 3 ]] || fail "the next start did not close the session: $(cat "$journal")"
closing=$(tail -1 "$journal")
[[ "$closing" == *'"done":1,'* ]] || fail "the closing entry does not count the trial written: $closing"
[[ "$closing" == *'"ended":"interrupted","detail":"found open at a later start"'* ]] ||
  fail "the closing entry does not say interrupted: $closing"
hash=$(sha256sum "$work/KN000001.001" | cut -c1-64)
[[ "$closing" == *"\"trialSha256\":\"$hash\""* ]] || fail "the closing entry has not the trial file's hash: $closing"
# The start leaves its checkpoint at the journal's end, vouched for by its last line.
expected="$(wc -c <"$journal") $(printf '%s' "$closing" | sha256sum | cut -c1-64)"
[[ "$(cat "$work/VTJOURNL.CHK")" == "$expected" ]] ||
  fail "the checkpoint is not the journal's end and last line: $(cat "$work/VTJOURNL.CHK") against $expected"

"$build/vspreport" --verify "$work" >"$work/verify.txt" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "--verify gave $status for an interrupted session: $(cat "$work/verify.txt")"
grep -q "^KN000001.001: interrupted (found open at a later start), 1 of 4 trials$" "$work/verify.txt" ||
  fail "--verify does not list the interrupted session: $(cat "$work/verify.txt")"

printf ' 1  2  1  1 -1  255 \r\n' >>"$work/KN000001.001"
"$build/vspreport" --verify "$work" >"$work/verify.txt" 2>&1
status=$?
[[ $status -eq 1 ]] || fail "--verify gave $status for a changed trial file: $(cat "$work/verify.txt")"
grep -q "^KN000001.001: DAMAGED: KN000001.001 was changed after its session closed$" "$work/verify.txt" ||
  fail "--verify does not name the changed file: $(cat "$work/verify.txt")"

echo "PASS: the killed session was closed as interrupted and verified"
