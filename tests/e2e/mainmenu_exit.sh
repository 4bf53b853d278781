#!/usr/bin/env bash
# The main program in a real terminal (tmux, 80 x 25, xterm-256color): the
# banner comes up, E Enter opens the exit question, Down Enter answers Yes;
# the program ends with status 0 and leaves the terminal as it found it
# (normal screen, echo on).
# Usage: mainmenu_exit.sh <cmake binary dir>
set -u

build=${1:?usage: mainmenu_exit.sh <cmake binary dir>}
program="$build/vsptest3"
if [ ! -x "$program" ]; then
  echo "SKIP: $program is not built"
  exit 0
fi
program=$(cd "$(dirname "$program")" && pwd)/vsptest3

work=$(mktemp -d)
socket="vsp-e2e-$$"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  tmx capture-pane -p -t e2e 2>/dev/null
  exit 1
}

screen() { tmx capture-pane -p -t e2e 2>/dev/null; }

# Waits until the screen shows one of the patterns (grep -E), at most $2 seconds.
wait_for() {
  local pattern=$1 seconds=$2 tries
  tries=$((seconds * 10))
  while [ "$tries" -gt 0 ]; do
    if screen | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/VSPSETUP.TBL"

tmx new-session -d -s e2e -x 80 -y 25 -c "$work" \
  "env TERM=xterm-256color sh -c '\"$program\"; echo \"EXIT=\$?\"; stty -a | grep -o -- \"-\\?echo \" | head -1; exec sleep 600'" ||
  fail "tmux could not start"

wait_for "VESPRAN TESTER|Cannot find HELP file" 10 || fail "no banner"
if screen | grep -q "Cannot find HELP file"; then
  tmx send-keys -t e2e Y
  sleep 0.2
  tmx send-keys -t e2e Enter
fi
wait_for "EXIT PROGRAM" 10 || fail "no main menu"

tmx send-keys -t e2e E
sleep 0.2
tmx send-keys -t e2e Enter
wait_for "Are you sure you wish to exit Vespran Tester" 5 || fail "no exit question"
tmx send-keys -t e2e Down
sleep 0.2
tmx send-keys -t e2e Enter
wait_for "EXIT=" 10 || fail "the program did not end"

screen | grep -q "^EXIT=0$" || fail "exit status is not 0"
screen | grep -Eq "^echo ?$" || fail "echo was left off"
[ "$(tmx display-message -p -t e2e '#{alternate_on}')" = "0" ] || fail "the alternate screen was left on"
screen | grep -q "VESPRAN TESTER" && fail "the program's screen was left standing"
echo "PASS"
exit 0
