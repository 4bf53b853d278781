#!/usr/bin/env bash
# A first installation in a real terminal (tmux, 80 x 25): the installer
# runs in a fresh directory (Y to the space question, an empty executable
# directory, the default DATABASE\ created on Yes, a colour monitor) and
# writes the setup and counter files byte for byte; the tester then starts
# in that directory, shows its main menu and its help, and ends through
# E, Enter, Down, Enter.
# Usage: installer_then_tester.sh <cmake binary dir>
set -u

build=${1:?usage: installer_then_tester.sh <cmake binary dir>}
for name in vssetup3 vsptest3; do
  if [ ! -x "$build/$name" ]; then
    echo "SKIP: $build/$name is not built"
    exit 0
  fi
done
build=$(cd "$build" && pwd)
golden=$(cd "$(dirname "$0")/../installer/golden" && pwd)

work=$(mktemp -d)
socket="vsp-e2e-install-$$"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmx capture-pane -p -t e2e 2>/dev/null; }

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  screen
  exit 1
}

# Waits until the screen shows the pattern (grep -E), at most $2 seconds.
wait_for() {
  local pattern=$1 tries=$(($2 * 10))
  while [ "$tries" -gt 0 ]; do
    if screen | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

keys() {
  tmx send-keys -t e2e "$@"
  sleep 0.2
}

# The command that runs a program; the pane then shows its exit status.
run() { echo "env TERM=xterm-256color sh -c '\"$1\"; echo \"EXIT=\$?\"; exec sleep 600'"; }

tmx new-session -d -s e2e -x 80 -y 25 -c "$work" "$(run "$build/vssetup3")" || fail "tmux could not start"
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

tmx respawn-pane -k -t e2e -c "$work" "$(run "$build/vsptest3")" || fail "the tester could not start"
wait_for "EXIT PROGRAM|Cannot find HELP file" 10 || fail "the tester shows no main menu"
if screen | grep -q "Cannot find HELP file"; then
  [ -s "$build/VESPRAN.INX" ] && fail "the help files beside the tester were not found"
  keys Down
  keys Enter
  wait_for "EXIT PROGRAM" 5 || fail "no main menu after the help question"
else
  keys F1
  wait_for "THE MAIN MENU" 5 || fail "F1 shows no help for the main menu"
  keys Escape
  sleep 0.3
fi
keys E
keys Enter
wait_for "Are you sure you wish to exit Vespran Tester" 5 || fail "no exit question"
keys Down
keys Enter
wait_for "EXIT=" 10 || fail "the tester did not end"
screen | grep -q "^EXIT=0$" || fail "the tester's exit status is not 0"
echo "PASS"
exit 0
