#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tester in a window whose X server goes away in the middle of a
# session (a long baseline run) ends within seconds, says so as its own
# error, and closes the session in the journal as SIGTERM does; it does
# not spin on the dead connection. Keys are typed with xdotool on a
# private Xvfb server. Skipped where Xvfb, xdotool or the window module
# cannot be had.
#   $1: the CMake binary directory (the program is $1/vsptest3).
set -u

build=${1:?usage: window_display_lost.sh <cmake binary dir>}
[ -x "$build/vsptest3" ] || { echo "SKIP: $build/vsptest3 is not built"; exit 0; }
[ -f "$build/vespran-window.so" ] || { echo "SKIP: no window module in $build"; exit 0; }
build=$(cd "$build" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

work=$(mktemp -d)
# The station's key and journals file of the sessions run here.
export XDG_CONFIG_HOME="$work/.station"
server=
tester=
cleanup() {
  [ -n "$tester" ] && kill -KILL "$tester" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# True while process $1 runs (not yet a zombie).
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_until() {
  local tries=$((${2:-10} * 10))
  while ! eval "$1"; do
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
    tries=$((tries - 1))
  done
}

# Starts a server and the tester in a window on it, in directory $1, and
# types the keys of a baseline run of 100 trials of 99999 flips; returns
# once the session's opening entry is in the journal.
start_baseline() {
  local dir=$1
  mkdir -p "$dir"
  printf '\r\n\r\n 99999 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$dir/VSPSETUP.TBL"
  cp "$build/VESPRAN.HLP" "$build/VESPRAN.INX" "$dir/"
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  local number
  read -r -t 10 number <"$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$number"
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec "$build/vsptest3" --window >"$dir/out.txt" 2>"$dir/err.txt") &
  tester=$!
  local window
  window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$tester" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no window appeared: $(cat "$dir/err.txt")"
  xdotool windowfocus --sync "$window" 2>/dev/null
  sleep 0.5
  xdotool type --delay 100 V
  xdotool key Return
  sleep 0.5
  xdotool key Down
  xdotool key Return
  wait_until "[ -s '$dir/VTJOURNL.LOG' ]" 10 || fail "no session was opened: $(cat "$dir/err.txt")"
}

# The closing entry's ending and detail.
ending() { tail -1 "$1/VTJOURNL.LOG" | grep -o '"ended":"[^"]*","detail":"[^"]*"'; }

# How the tester ends, by $1: SIGTERM, or its X server killed.
end_run() {
  local how=$1 dir=$work/$1
  start_baseline "$dir"
  case $how in
    SIGTERM) kill -TERM "$tester" ;;
    display-lost) kill -TERM "$server" ;;
  esac
  wait_until "! running $tester" 5 || fail "$how: the tester still runs 5 s later"
  wait "$tester"
  status=$?
  tester=
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
  # The station's key, the opening, the closing.
  [ "$(wc -l <"$dir/VTJOURNL.LOG")" -eq 3 ] || fail "$how: the session was not closed: $(cat "$dir/VTJOURNL.LOG")"
  echo "$how: status $status, $(ending "$dir"), stderr: $(tr '\n' ' ' <"$dir/err.txt")"
}

end_run SIGTERM
signal_status=$status
end_run display-lost
[ "$status" -eq "$signal_status" ] || fail "the lost display ended with $status, SIGTERM with $signal_status"
[ "$(ending "$work/display-lost")" = "$(ending "$work/SIGTERM")" ] ||
  fail "the lost display closed the session as $(ending "$work/display-lost"), SIGTERM as $(ending "$work/SIGTERM")"
grep -qx "vsptest3: the connection to the display was lost" "$work/display-lost/err.txt" ||
  fail "no message of the lost display: $(cat "$work/display-lost/err.txt")"
echo "PASS: the window's tester ends on a lost display as on SIGTERM"
