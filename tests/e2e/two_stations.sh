#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two real testers on one data directory, started side by side in two tmux
# windows, each running five baseline runs with the keys sent to both at the
# same moment. Every run must get a session number of its own, its own
# record naming its own file, and its journal entries; vspreport --verify
# must find nothing wrong.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: two_stations.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3 vspreport

runs=5
printf '\r\n\r\n 11 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$work/VSPSETUP.TBL"
start_program "$build/vsptest3"
tmx new-window -t e2e "$(pane_command "$build/vsptest3")" || fail "no second window"
panes=$(tmx list-panes -s -t e2e -F '#{pane_id}')
both() {
  local p
  for p in $panes; do tmx send-keys -t "$p" "$@" & done
  wait
  sleep 0.3
}
pane_shows() { tmx capture-pane -p -t "$1" | grep -Eq -- "$2"; }
wait_both() {
  local p tries
  for p in $panes; do
    tries=100
    until pane_shows "$p" "$1"; do
      tries=$((tries - 1))
      [[ $tries -gt 0 ]] || fail "pane $p does not show '$1'"
      sleep 0.1
    done
  done
}

for p in $panes; do
  tries=100
  until pane_shows "$p" "Main Menu|Cannot find HELP file"; do
    tries=$((tries - 1)); [[ $tries -gt 0 ]] || fail "pane $p shows no start"; sleep 0.1
  done
  if pane_shows "$p" "Cannot find HELP file"; then
    tmx send-keys -t "$p" Down; sleep 0.2; tmx send-keys -t "$p" Enter
  fi
done
for run in $(seq 1 $runs); do
  wait_both "Main Menu"
  both V
  both Enter
  wait_both "Do you wish to proceed"
  both Y
  both Enter
  wait_both "BASE LINE"
  both Space
done
wait_both "Main Menu"

record="$work/VTRECORD.TBL"
count=$(($(stat -c %s "$record") / 202))
[[ $count -eq $((2 * runs)) ]] || fail "$count records for $((2 * runs)) runs"
numbers=""
for k in $(seq 0 $((count - 1))); do
  name=$(dd if="$record" bs=1 skip=$((k * 202)) count=12 status=none)
  digits=$(dd if="$record" bs=1 skip=$((k * 202 + 37)) count=6 status=none)
  [[ "$name" == "BL$digits.tbl" ]] || fail "record $((k + 1)) names $name for session $digits"
  [[ $(wc -l <"$work/$name") -eq 100 ]] || fail "$name has not its 100 trial lines"
  numbers="$numbers $digits"
done
[[ $(echo "$numbers" | tr ' ' '\n' | sed '/^$/d' | sort -u | wc -l) -eq $count ]] ||
  fail "session numbers given twice:$numbers"
# One user's two stations share one key, announced once.
[[ $(wc -l <"$work/VTJOURNL.LOG") -eq $((4 * runs + 1)) ]] || fail "the journal has not one key and two entries per run"
"$build/vspreport" --verify "$work" >"$work/verify.txt" 2>&1 || fail "--verify: $(cat "$work/verify.txt")"
grep -q "no tampering or damage found" "$work/verify.txt" || fail "--verify: $(cat "$work/verify.txt")"

echo "PASS: two stations, $count baseline runs, numbers$numbers"
