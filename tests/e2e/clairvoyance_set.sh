#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One Clairvoyance set of 25 cards, played by keys in the real program in a
# tmux pane: a new subject, one set, closing notes, exit. Then the record
# in VTRECORD.TBL and the trial data file are checked.
#   $1: the CMake binary directory (the program is $1/vsptest3).
set -u

build=${1:?usage: clairvoyance_set.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3

# Waits for the screen or fails the run.

write_setup
start_program "$build/vsptest3"
pass_help_question
expect "Main Menu"
keys Enter                                   # Clairvoyance Test
add_subject "E2E TESTER" M 1 "Clairvoyance Test"
expect "PREPARE YOURSELF"
keys Enter

for card in $(seq 1 25); do
  expect "Card +$card( |\$)"
  keys Enter                                 # the call: the card under the mark
  expect "Press +Any +Key"
  keys Space
done

expect "Closing Notes:"
screen | grep -Eq "Total Attempts: 25" || fail "the summary does not count 25 attempts"
text "e2e notes"
keys Enter
expect "Main Menu"
exit_tester

trial_file="$work/CL000001.001"
[[ -f "$trial_file" ]] || fail "no trial data file CL000001.001: $(ls "$work")"
[[ ! -e "$work/CR000001.001" ]] || fail "a raw-data file although raw data are not recorded"
line=$(cat "$trial_file")
[[ $(wc -l <"$trial_file") -eq 1 ]] || fail "trial data file has not one line: $line"
[[ "$line" =~ ^\ 1\ \ 1\ ([\ -])([0-9]+)\ ([\ -])([0-9]+)\ \ 5\ \ 25\ $'\r'$ ]] || fail "bad trial line '$line'"
deviation=${BASH_REMATCH[2]}
[[ ${BASH_REMATCH[1]} == "-" ]] && deviation=-$deviation
[[ "${BASH_REMATCH[1]}${BASH_REMATCH[2]}" == "${BASH_REMATCH[3]}${BASH_REMATCH[4]}" ]] ||
  fail "running total differs from the set's deviation: '$line'"
matches=$((deviation + 5))

record="$work/VTRECORD.TBL"
[[ $(stat -c %s "$record") -eq 202 ]] || fail "VTRECORD.TBL is not one 202-byte record"
field() { dd if="$record" bs=1 skip="$1" count="$2" status=none; }
int16() { od -An -t d2 -j "$1" -N 2 "$record" | tr -d ' '; }
[[ $(field 0 12) == "CL000001.001" ]] || fail "file name field '$(field 0 12)'"
[[ $(field 12 25) == "E2E TESTER               " ]] || fail "subject name field '$(field 12 25)'"
[[ $(field 37 6) == "000001" ]] || fail "session number field '$(field 37 6)'"
[[ $(int16 58) == 1 ]] || fail "number of trials $(int16 58)"
[[ $(int16 130) == "$matches" ]] || fail "correct calls $(int16 130), the trial line says $matches"
notes=$(field 132 70)
[[ "$notes" == "e2e notes$(printf '%61s' '')" ]] || fail "closing notes '$notes'"

echo "PASS: one Clairvoyance set, $matches matches"
