# SPDX-License-Identifier: GPL-3.0-or-later
# Shared pieces of the end-to-end runs: the programs in a tmux pane of their
# own tmux server, a fresh working directory, and a screen that is polled
# with time limits. Source it after setting $build to the CMake binary dir.

# Skips the run (status 0) unless every named program is built.
require_programs() {
  local name
  for name in "$@"; do
    if [ ! -x "$build/$name" ]; then
      echo "SKIP: $build/$name is not built"
      exit 0
    fi
  done
  build=$(cd "$build" && pwd)
  command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
}

work=$(mktemp -d)
# The station's key and journals file go into the run's own directory,
# never into the real home.
export XDG_CONFIG_HOME="$work/.station" HOME="$work/.home"
socket="vsp-e2e-$$"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the tmux server and takes a fresh one for what follows: a client
# started while the old server is still on its way out can go down with
# it ("server exited unexpectedly").
next_tmux_server() {
  tmx kill-server >/dev/null 2>&1
  tmux_servers=$((${tmux_servers:-0} + 1))
  socket="vsp-e2e-$$-$tmux_servers"
}

screen() { tmx capture-pane -p -t e2e 2>/dev/null; }

# Every line of file $1 ends in CR LF and holds $2 numbers (an empty file
# has none to tear); with $3 set to cut-tail, the last line may be cut
# short.
whole_lines() {
  [ -s "$1" ] || return 0
  local cut=0
  [ "${3:-}" = cut-tail ] && cut=1
  [ "$cut" = 1 ] || [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] || return 1
  LC_ALL=C awk -v n="$2" -v cut="$cut" '
    { if (open) bad = 1; open = !sub(/\r$/, "") || NF != n }
    END { exit bad || (open && !cut) }' "$1"
}

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  screen
  exit 1
}

keys() {
  tmx send-keys -t e2e "$@"
  sleep 0.2
}
text() { tmx send-keys -t e2e -l "$1"; }

# Waits until the screen shows the pattern (grep -E), at most $2 seconds.
wait_for() {
  local pattern=$1 tries=$((${2:-10} * 10))
  while [ "$tries" -gt 0 ]; do
    if screen | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# The pane command for a program: it runs in $work, then the pane shows
# EXIT=<status> and whether echo is on.
pane_command() {
  echo "env TERM=xterm-256color sh -c 'cd \"$work\" && \"$1\"; echo \"EXIT=\$?\"; stty -a | grep -o -- \"-\\?echo \" | head -1; exec sleep 600'"
}
start_program() { tmx new-session -d -s e2e -x 80 -y 25 "$(pane_command "$1")" || fail "tmux could not start"; }
restart_program() { tmx respawn-pane -k -t e2e "$(pane_command "$1")" || fail "$1 could not start"; }

# A colour installation in $work with both directories empty.
write_setup() {
  printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/VSPSETUP.TBL"
}

# Answers the start-up question that appears when no help files are found.
pass_help_question() {
  wait_for "EXIT PROGRAM|Cannot find HELP file" 10 || fail "the tester shows no main menu"
  if screen | grep -q "Cannot find HELP file"; then
    keys Down
    keys Enter
    wait_for "EXIT PROGRAM" 5 || fail "no main menu after the help question"
  fi
}

# E, Enter, Down (Yes), Enter, then the program must end with status 0.
exit_tester() {
  keys E
  keys Enter
  wait_for "Are you sure you wish to exit Vespran Tester" 5 || fail "no exit question"
  keys Down
  keys Enter
  wait_for "EXIT=" 10 || fail "the tester did not end"
  screen | grep -q "^EXIT=0$" || fail "the tester's exit status is not 0"
}

# Fails unless the text shows within the seconds (default 10).
expect() { wait_for "$1" "${2:-10}" || fail "no '$1' on the screen within ${2:-10}s"; }

# From the subject list: adds a subject of this name and sex, keeps the
# default birthday, test date and time, and commits the form with this
# number of sets or trials. A fourth argument is the form's title before
# "Subject Information" ("Clairvoyance Test").
add_subject() {
  expect "ADD A NEW SUBJECT"
  keys Enter
  expect "${4:+$4 }Subject Information"
  text "$1"
  keys Enter
  expect "Enter subject's sex"
  keys "$2" Enter
  expect "Enter subject's birthday"
  keys Enter                                 # birthday
  sleep 0.3
  keys Enter                                 # test date
  sleep 0.3
  keys Enter                                 # time
  sleep 0.3
  text "$3"                                  # number of sets or trials
  keys F3
}

# From the preparation screen: starts the set and calls each of its 25
# cards with the card under the mark, up to the closing notes.
play_card_set() {
  expect "PREPARE YOURSELF"
  keys Enter
  local card
  for card in $(seq 1 25); do
    expect "Card +$card( |\$)"
    keys Enter
    expect "Press +Any +Key"
    keys Space
  done
  expect "Closing Notes:"
}
