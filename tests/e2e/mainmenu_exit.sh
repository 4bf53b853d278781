#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main program in a real terminal (tmux, 80 x 25, xterm-256color): the
# banner comes up, E Enter opens the exit question, Down Enter answers Yes;
# the program ends with status 0 and leaves the terminal as it found it
# (normal screen, echo on).
# Usage: mainmenu_exit.sh <cmake binary dir>
set -u
build=${1:?usage: mainmenu_exit.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3

write_setup
start_program "$build/vsptest3"
wait_for "VESPRAN TESTER|Cannot find HELP file" 10 || fail "no banner"
pass_help_question
exit_tester

screen | grep -Eq "^echo ?$" || fail "echo was left off"
[ "$(tmx display-message -p -t e2e '#{alternate_on}')" = "0" ] || fail "the alternate screen was left on"
screen | grep -q "VESPRAN TESTER" && fail "the program's screen was left standing"
echo "PASS"
exit 0
