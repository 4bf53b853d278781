#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tester under a study in a tmux pane, as a researcher runs it: a
# protocol sealed with vspstudy, an unsealed id stopped at the start, a
# test the study does not run refused in the message area, one
# Clairvoyance session under the study, then the study full; the look
# and the confirmatory report after it.
#   $1: the CMake binary directory (the programs are $1/vsptest3, ...).
set -u

build=${1:?usage: study_session.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3 vspstudy vspreport

write_setup
cat >"$work/e2e.toml" <<'TOML'
[study]
id = "e2e-study"
title = "One session in a terminal"
hypothesis = "More Clairvoyance hits than chance."
[design]
test = "CL"
direction = "hitting"
subjects = "any"
source = "system"
trials_per_session = 1
[analysis]
rule = "fixed"
looks = [1]
max_sessions = 1
alpha = 0.05
TOML
"$build/vspstudy" check "$work/e2e.toml" >"$work/check" 2>&1 || fail "check: $(cat "$work/check")"
"$build/vspstudy" seal "$work/e2e.toml" "$work" >"$work/seal" 2>&1 || fail "seal: $(cat "$work/seal")"
grep -Eq "^journal line sha256: [0-9a-f]{64}$" "$work/seal" || fail "no journal line hash: $(cat "$work/seal")"

# An id that was never sealed: a message and STOP, status 1.
printf '#!/bin/sh\nexec "%s" --study=nope --random=system\n' "$build/vsptest3" >"$work/unsealed.sh"
chmod +x "$work/unsealed.sh"
start_program "$work/unsealed.sh"
expect "Study Cannot Be Run-- nope"
expect "^EXIT=1$"

printf '#!/bin/sh\nexec "%s" --study=e2e-study --random=system\n' "$build/vsptest3" >"$work/tester.sh"
chmod +x "$work/tester.sh"
restart_program "$work/tester.sh"
pass_help_question
expect "Main Menu"
journal_before=$(cat "$work/VTJOURNL.LOG")
keys Down
keys Enter                                   # Precognition Test
expect "This study runs the Clairvoyance Test only."
keys Space
expect "Main Menu"
[[ "$(cat "$work/VTJOURNL.LOG")" == "$journal_before" ]] || fail "a refused test changed the journal"
[[ ! -e "$work/VTRECORD.TBL" || ! -s "$work/VTRECORD.TBL" ]] || fail "a refused test wrote a record"

keys Enter                                   # Clairvoyance Test
add_subject "STUDY TESTER" F 1 "Clairvoyance Test"
play_card_set
text "under the study"
keys Enter
expect "Main Menu"
keys Enter                                   # Clairvoyance again: the study is full
expect "This study has all the sessions its plan takes."
keys Space
expect "Main Menu"
exit_tester

grep -q '"entry":"open".*"study":"e2e-study","protocolSha256":"' "$work/VTJOURNL.LOG" ||
  fail "the session's opening entry does not carry the study"
"$build/vspstudy" status e2e-study "$work" >"$work/status" 2>&1 || fail "status: $(cat "$work/status")"
grep -q "1 admitted" "$work/status" || fail "status: $(cat "$work/status")"
"$build/vspstudy" look e2e-study "$work" >"$work/look" 2>&1 || fail "look: $(cat "$work/look")"
grep -q "decision: complete" "$work/look" || fail "look: $(cat "$work/look")"
"$build/vspreport" --study e2e-study "$work" >"$work/report" 2>&1 || fail "report: $(cat "$work/report")"
grep -q "Primary analysis" "$work/report" || fail "report: $(cat "$work/report")"
"$build/vspreport" --verify "$work" >"$work/verify" 2>&1 || fail "verify: $(cat "$work/verify")"

echo "PASS: a Clairvoyance session under a sealed study, its refusals, look and report"
