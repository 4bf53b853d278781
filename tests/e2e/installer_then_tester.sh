#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A first installation in a real terminal (tmux, 80 x 25): the installer
# runs in a fresh directory (Y to the space question, an empty executable
# directory, the default DATABASE\ created on Yes, a colour monitor) and
# writes the setup and counter files byte for byte; the tester then starts
# in that directory, shows its main menu and its help, and ends through
# E, Enter, Down, Enter.
# Usage: installer_then_tester.sh <cmake binary dir>
set -u
build=${1:?usage: installer_then_tester.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vssetup3 vsptest3
golden=$(cd "$(dirname "$0")/../vssetup3/golden" && pwd)

start_program "$build/vssetup3"
wait_for "Do you have at least 300 Kbytes of storage" 10 || fail "no space question"
keys Enter
wait_for "In what directory do you want the executable to go\?" 5 || fail "no executable directory question"
keys Enter
wait_for "What directory do you want the data files to go\?" 5 || fail "no data directory question"
screen | grep -q -- '---> DATABASE\\' || fail "the data directory does not start as DATABASE\\"
keys Enter
wait_for "Directory DATABASE\\\\ Does not exist\.  Create it\?" 5 || fail "no offer to create DATABASE\\"
keys Down
keys Enter
wait_for "Are you using a color monitor\? ---> Y" 5 || fail "no colour question"
keys Enter
wait_for "EXIT=" 10 || fail "the installer did not end"
screen | grep -q "^EXIT=0$" || fail "the installer's exit status is not 0"
screen | grep -q -- "-- INSTALLATION COMPLETE --" || fail "no completion window"

cmp -s "$work/VSPSETUP.TBL" "$golden/VSPSETUP_colour.TBL" || fail "VSPSETUP.TBL differs from the golden file"
cmp -s "$work/SESSION.TBL" "$golden/SESSION.TBL" || fail "SESSION.TBL differs from the golden file"
[ -d "$work/DATABASE" ] || fail "DATABASE was not created"
[ ! -e "$work/TEMP\$\$\$.DAT" ] && [ ! -e "$work/DATABASE/TEMP\$\$\$.DAT" ] || fail "a test file was left behind"

restart_program "$build/vsptest3"
wait_for "EXIT PROGRAM|Cannot find HELP file" 10 || fail "the tester shows no main menu"
screen | grep -q "Cannot find HELP file" && fail "the help files beside the tester were not found"
keys F1
wait_for "THE MAIN MENU" 5 || fail "F1 shows no help for the main menu"
keys Escape
sleep 0.3
exit_tester
echo "PASS"
exit 0
