#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tester and the installer in a real Windows console: wine's, on a
# tmux pane.
#
# Wine 8's console takes the virtual-terminal modes and delivers keys, but
# shows the programs' output only in part: it interprets the sequences
# into a screen buffer of its own and repaints the pane from that, and it
# counts the bytes of sequences as columns when it wraps, ignores
# autowrap off (CSI ? 7 l) and prints some sequences (CSI 25;1H among
# them) as text. So the screens are not read here beyond the installer's
# first question; the runs are followed by what the console and the files
# show. Wine also sends no resize event when the pane's size changes, has
# no GenerateConsoleCtrlEvent, and turns a closed terminal (SIGHUP) into
# no console close event: the process just ends.
#
# 1. test_windows_console.exe in the console: the modes and code pages
#    set and restored (after an abort and a fault too), key records (as wine gives them and as a
#    translating console does) through the backend, a resize record,
#    Ctrl-C as a key record.
# 2. vssetup3.exe: takes over the console, asks its first question, and
#    Esc ends it with status 0 and the terminal's echo back on; under
#    TERM=dumb it is refused, as on Linux.
# 3. vsptest3.exe: a baseline run started by keys and ended by Ctrl-C in
#    the terminal (SIGINT to wine, the console's Ctrl-C event): status 1,
#    fewer than 100 trials, whole lines, and the journal closes the
#    session as interrupted (vspreport --verify of the Linux build).
#    The same with the console's close event, sent as Windows sends it
#    (a thread started in the program at CtrlRoutine), as wine's console
#    sends none.
# 4. The same run ended by closing the terminal: wine kills the process,
#    so the last line of a file may be cut short where the kill stopped
#    a write; the lines before it are whole, the journal is undamaged
#    and shows the session left open, and the report reads the run.
# Usage: console_under_wine.sh <Linux build dir> <Windows build dir>
set -u
usage="usage: console_under_wine.sh <Linux build dir> <Windows build dir>"
build=${1:?$usage}
winbuild=$(cd "${2:?$usage}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.bash"
. "$here/lib.bash"
require_programs vspreport
require_mingw_and_wine
for exe in test_windows_console vssetup3 vsptest3 control_event_probe; do
  [ -f "$winbuild/$exe.exe" ] || fail "no $winbuild/$exe.exe (the Windows build did not run)"
done
# The prefix is set up (and its server gone) before any pane starts.
wine_run "$winbuild/vssetup3.exe" --version >/dev/null || fail "vssetup3.exe --version failed"

# The pane command for a Windows program run in directory $1 under wine
# (with the variables of $pane_env); the pane then shows STATUS=<status>
# and whether echo is on.
pane_env=
wine_pane_command() {
  local dir=$1
  shift
  echo "cd '$dir' && $pane_env HOME='$work/wine-home' WINEPREFIX='$work/wine-prefix' WINEDEBUG=-all" \
    "/usr/lib/wine/wine64 $*;" \
    "echo STATUS=\$?; stty -a | grep -o -- '-\\?echo ' | head -1; exec sleep 600"
}
start_in_wine() { tmx new-session -d -s e2e -x 80 -y 25 "$(wine_pane_command "$@")" || fail "tmux could not start"; }

# 1. The backend's own checks in the console.
start_in_wine "$work" "'$winbuild/test_windows_console.exe' >console.txt 2>&1"
wait_for "STATUS=" 120 || fail "test_windows_console.exe did not end"
screen | grep -q "^STATUS=0$" || fail "the console checks failed: $(cat "$work/console.txt")"
grep -q "PASSED" "$work/console.txt" || fail "the console checks ran no test: $(cat "$work/console.txt")"
next_tmux_server

# 2. The installer.
mkdir "$work/install"
start_in_wine "$work/install" "'$winbuild/vssetup3.exe'"
wait_for_raw_mode
wait_for "Do you have at least 300 Kbytes of storage" 10 || fail "the installer asks no first question"
keys Escape
wait_for "STATUS=" 20 || fail "Esc did not end the installer"
screen | grep -q "^STATUS=0$" || fail "the installer did not end with status 0"
screen | grep -q "^echo *$" || fail "the terminal's echo is not back on after the installer"
next_tmux_server

# A terminal that cannot place its cursor is refused as on Linux.
pane_env="TERM=dumb"
start_in_wine "$work/install" "'$winbuild/vssetup3.exe'"
pane_env=
wait_for "STATUS=" 20 || fail "the installer under TERM=dumb did not end"
screen | grep -q "^STATUS=1$" || fail "the installer under TERM=dumb did not end with status 1"
screen | grep -q "^vssetup3: this terminal (TERM=dumb) cannot place its cursor" || fail "no reason given for TERM=dumb"
next_tmux_server

# 3. and 4. A baseline run of 100 trials of 99999 flips with raw data,
# ended by Ctrl-C or by closing the terminal once its files are written.
start_baseline() {
  local dir=$work/$1
  mkdir "$dir"
  printf '\r\n\r\n 99999 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$dir/VSPSETUP.TBL"
  cp "$build/VESPRAN.HLP" "$build/VESPRAN.INX" "$dir/" || fail "no help files in $build"
  start_in_wine "$dir" "'$winbuild/vsptest3.exe'"
  wait_for_raw_mode
  local key
  for key in V Enter Down Enter; do keys "$key"; done  # Validate, Yes
  wait_for_file "$dir/BL000001.tbl" 20 || fail "$1: the baseline run did not start: $(ls "$dir")"
}

# The files of run $1; with $2 set to cut-tail, their last lines may be
# cut short.
check_files() {
  local dir=$work/$1 lines
  lines=$(wc -l <"$dir/BL000001.tbl")
  [ "$lines" -lt 100 ] || fail "$1: the run went on to its end"
  whole_lines "$dir/BL000001.tbl" 6 "${2:-}" || fail "$1: a torn line in the trial data file"
  whole_lines "$dir/BR000001.tbl" 5 "${2:-}" || fail "$1: a torn line in the raw-data file"
  "$build/vspreport" --verify "$dir" >"$work/verify.txt" 2>&1 || fail "$1: the journal is damaged: $(cat "$work/verify.txt")"
  "$build/vspreport" "$dir" >"$work/report.txt" 2>&1 || fail "$1: the report cannot read the run: $(cat "$work/report.txt")"
  echo "$1: ended after $lines trials, raw data $(wc -l <"$dir/BR000001.tbl") whole lines"
}

# Ends the run started as $1 by Ctrl-C or by its console's close event
# (delivered as Windows delivers it): the tester goes through its own end,
# with status 1, echo back on, whole lines and the session closed as
# interrupted.
end_by_event() {
  case $1 in
    ctrl-c) keys C-c ;;
    console-closed) close_testers_console ;;
  esac
  wait_for "STATUS=" 20 || fail "$1: the tester did not end"
  screen | grep -q "^STATUS=1$" || fail "$1: the tester did not end with status 1"
  screen | grep -q "^echo *$" || fail "$1: the terminal's echo is not back on after the tester"
  check_files "$1"
  grep -q "BL000001.tbl: interrupted (ended by a signal or a closed terminal)" "$work/verify.txt" ||
    fail "$1: the journal does not close the session as interrupted: $(cat "$work/verify.txt")"
  next_tmux_server
}
for event in ctrl-c console-closed; do
  start_baseline "$event"
  end_by_event "$event"
done

start_baseline closed
pid=$(pgrep -f -n "^$winbuild/vsptest3.exe") || fail "no vsptest3.exe process"
tmx kill-server
tries=50
while kill -0 "$pid" 2>/dev/null; do
  [ "$tries" -gt 0 ] || fail "closed: the tester still runs 5 s after its terminal closed"
  sleep 0.1
  tries=$((tries - 1))
done
# The kill can stop a write part-way: the files' last lines may be cut
# (the readers drop a cut last line).
check_files closed cut-tail
grep -q "BL000001.tbl: opened .* and not closed" "$work/verify.txt" ||
  fail "closed: the journal does not show the session left open: $(cat "$work/verify.txt")"
# The prefix's server ends before the run's directory goes.
wine_server -w
echo "PASS"
