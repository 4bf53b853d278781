#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# NO_COLOR in a real terminal (tmux, 80 x 25): the tester's main menu shows
# in monochrome attributes only (bold banner and frame, the highlighted
# item in reverse video) and no colour at all; without it, the same screen
# is in colour.
# Usage: no_color.sh <cmake binary dir>
set -u
build=${1:?usage: no_color.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3

# The SGR parameters of the pane as tmux shows them, one a line.
pane_sgr() { tmx capture-pane -p -e -t e2e | grep -oE $'\e\\[[0-9;]*m' | tr -d '\033[m' | tr ';' '\n' | sort -u; }
start_with() {
  local command="env $1 $(pane_command "$build/vsptest3")"
  if tmx has-session -t e2e 2>/dev/null; then
    tmx respawn-pane -k -t e2e "$command" || fail "the tester could not start again"
  else
    tmx new-session -d -s e2e -x 80 -y 25 "$command" || fail "tmux could not start"
  fi
  pass_help_question
}

write_setup
start_with NO_COLOR=1
colours=$(pane_sgr | grep -vxE '0|1|22|5|25|7|27|39|49|' | tr '\n' ' ')
[ -z "$colours" ] || fail "colour parameters with NO_COLOR set: $colours"
pane_sgr | grep -qx 1 || fail "no bold text (the banner is bright yellow on blue)"
pane_sgr | grep -qx 7 || fail "no reverse video (the highlighted item is black on yellow)"
exit_tester

start_with NO_COLOR=
pane_sgr | grep -qxE '9[0-7]|3[0-7]|38' || fail "no colours with NO_COLOR empty"
exit_tester
echo "PASS"
