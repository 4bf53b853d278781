#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tester in a tmux pane larger than 80 x 25 (100 x 30): the text screen
# in the middle (10 columns and 2 rows of margin before it, rounded down),
# the margins black, and the pane's title what it was before the run, while
# the tester runs and after it ends (no probe that tmux takes for a title).
# Then the terminals that cannot show the screens: TERM=dumb is refused
# with the reason and status 1, before anything is written to the pane.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: tmux_screen.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3 vssetup3
write_setup

title="before the tester"
# The pane sets its title (OSC 2), then runs the program as start_program does.
tmx new-session -d -s e2e -x 100 -y 30 \
  "printf '\\033]2;$title\\033\\\\'; $(pane_command "$build/vsptest3")" || fail "tmux could not start"
pane_title() { tmx display -p -t e2e '#{pane_title}'; }
pass_help_question
[ "$(pane_title)" = "$title" ] || fail "the pane's title became '$(pane_title)' while the tester runs"

# Rows are counted from 0: the banner is the screen's first row, the key
# legend its 24th.
row_of() { screen | grep -n -- "$1" | head -1 | cut -d: -f1 | awk '{ print $1 - 1 }'; }
column_of() { screen | grep -- "$1" | head -1 | awk -v t="$1" '{ print index($0, t) - 1 }'; }
[ "$(row_of 'VESPRAN TESTER')" = 2 ] || fail "the banner is on row $(row_of 'VESPRAN TESTER'), not 2"
[ "$(row_of 'F1 - Help')" = 25 ] || fail "the key legend is on row $(row_of 'F1 - Help'), not 25"
[ "$(column_of 'F1 - Help')" = 10 ] || fail "the key legend starts at column $(column_of 'F1 - Help'), not 10"
[ "$(column_of '--------<<  VESPRAN')" = 31 ] || fail "the banner starts at column $(column_of '--------<<  VESPRAN')"
# The margin's cells: blanks on black (tmux leaves out the blanks at a
# row's end, so the left margin of the banner's row is looked at).
banner=$(tmx capture-pane -e -p -t e2e | sed -n 3p)
grep -Eq $'^\e\\[(40|48;5;(0|16)|48;2;0;0;0)m {10}' <<<"$banner" ||
  fail "the left margin is not ten black blanks: $(od -c <<<"$banner" | head -3)"
exit_tester
[ "$(pane_title)" = "$title" ] || fail "the pane's title became '$(pane_title)' after the run"

for program in vsptest3 vssetup3; do
  tmx respawn-pane -k -t e2e "env TERM=dumb sh -c 'cd \"$work\" && \"$build/$program\"; echo EXIT=\$?; exec sleep 600'"
  wait_for "EXIT=" 5 || fail "$program under TERM=dumb did not end"
  expect_text="$program: this terminal (TERM=dumb) cannot place its cursor"
  screen | grep -qF -- "$expect_text" || fail "$program under TERM=dumb does not say why"
  screen | grep -q "EXIT=1" || fail "$program under TERM=dumb did not end with status 1"
done
echo "PASS: the text screen centred in tmux, its title kept, TERM=dumb refused"
