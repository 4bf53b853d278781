#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SIGTERM, SIGHUP and a closed terminal in the middle of long work (the
# baseline run of 100 trials of 99999 flips with raw data) end the real
# program at once, with only whole lines in its files: fewer than the 100
# trial lines (it did not run on to the end) and every line complete.
#   $1: the CMake binary directory (the program is $1/vsptest3).
set -u

build=${1:?usage: ending_during_work.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3

# The process of the program in the pane (the child of the pane's shell).
program_pid() {
  local shell_pid
  shell_pid=$(tmx display-message -p -t e2e '#{pane_pid}')
  pgrep -P "$shell_pid" -x vsptest3
}

# True while process $1 runs (a zombie, whose parent has not reaped it yet,
# has ended).
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $2 seconds for process $1 to end.
wait_gone() {
  local tries=$(($2 * 100))
  while running "$1"; do
    [ "$tries" -gt 0 ] || return 1
    sleep 0.01
    tries=$((tries - 1))
  done
}

run_and_end() {
  local how=$1 dir
  dir=$work/$how
  mkdir -p "$dir"
  printf '\r\n\r\n 99999 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$dir/VSPSETUP.TBL"
  tmx new-session -d -s e2e -x 80 -y 25 \
    "env TERM=xterm-256color sh -c 'cd \"$dir\" && \"$build/vsptest3\"; echo EXIT=\$?; exec sleep 600'" ||
    fail "tmux could not start"
  pass_help_question
  keys V
  keys Enter
  wait_for "WARNING!!" 5 || fail "$how: no baseline question"
  keys Down
  keys Enter
  wait_for "GENERATING TRIAL NUMBER +[1-9]" 10 || fail "$how: the baseline run did not start"
  local pid sent
  pid=$(program_pid) || fail "$how: no program process"
  sent=$(date +%s%N)
  case $how in
    SIGTERM) kill -TERM "$pid" ;;
    SIGHUP) kill -HUP "$pid" ;;
    closed) tmx kill-server ;;
  esac
  wait_gone "$pid" 3 || fail "$how: the program still runs 3 s later"
  local took=$((($(date +%s%N) - sent) / 1000000))
  local trial raw lines
  trial=$(ls "$dir"/BL*.tbl) || fail "$how: no trial data file"
  raw=$(ls "$dir"/BR*.tbl) || fail "$how: no raw-data file"
  lines=$(wc -l <"$trial")
  [ "$lines" -lt 100 ] || fail "$how: the run went on to its end ($lines trial lines)"
  whole_lines "$trial" 6 || fail "$how: a torn line in the trial data file"
  whole_lines "$raw" 5 || fail "$how: a torn line in the raw-data file"
  next_tmux_server
  echo "$how: ended within ${took} ms after $lines trials, raw data $(wc -l <"$raw") whole lines"
}

run_and_end SIGTERM
run_and_end SIGHUP
run_and_end closed
echo "PASS"
