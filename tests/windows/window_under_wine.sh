#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on Windows (GDI, under wine) on a private Xvfb server. First
# in a test program of its own (gdi_window_check.cpp): its picture read
# back against the frame images at the window's sizes and in both blink
# phases, its key messages, its tones, its close. Then the tester's window on Windows and on Linux (SDL), one
# after the other on the same server, driven alike: vsptest3.exe
# --window started from the unpacked archive (so drawing with the
# archive's fonts) shows the main menu pixel for pixel as the Linux window
# does, at the first size and after resizes (two whole steps, a size that
# holds one step with margins, a size below 640 x 480 where the picture
# shrinks); keys typed with xdotool move the menu in both alike; the close
# button (WM_DELETE_WINDOW, sent as a window manager sends it) ends both
# with the same status and last screen; closing the window or Ctrl-C in
# the middle of a baseline run closes the session in the journal as on
# Linux; without a display the window is refused with the reason.
# Skipped where mingw-w64, wine, Xvfb, xdotool, ImageMagick or the Linux
# window module is missing.
# Usage: window_under_wine.sh <source dir> <Windows build dir> <Linux build dir>
set -u
usage="usage: window_under_wine.sh <source dir> <Windows build dir> <Linux build dir>"
source_dir=$(cd "${1:?$usage}" && pwd)
winbuild=$(cd "${2:?$usage}" && pwd)
linux_build=$(cd "${3:?$usage}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.bash"
require_mingw_and_wine
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$linux_build/vsptest3" ] && [ -f "$linux_build/vespran-window.so" ] ||
  { echo "SKIP: no Linux tester with its window module in $linux_build"; exit 77; }

version=$(sed -nE 's/^project\(vespran .*VERSION ([0-9.]+)\).*/\1/p' "$source_dir/CMakeLists.txt")
name="vespran-$version-windows-x64"
[ -f "$winbuild/$name.zip" ] && [ -f "$winbuild/test_windows_window.exe" ] && [ -f "$winbuild/control_event_probe.exe" ] ||
  fail "no $winbuild/$name.zip or test_windows_window.exe (the Windows build did not run)"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$winbuild/$name.zip" "$work/unpacked" ||
  fail "the archive cannot be unpacked"
windows_tester="$work/unpacked/$name/vsptest3.exe"

server=
tester=
cleanup() {
  [ -n "$tester" ] && kill -KILL "$tester" 2>/dev/null
  wine_server -k 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The prefix is set up before the server starts (and the tester's
# --version checked from the unpacked archive).
out=$(cd "$work" && wine_run "$windows_tester" --version | tr -d '\r') || fail "vsptest3.exe --version failed"
[ "$out" = "vsptest3 $version" ] || fail "vsptest3.exe --version says '$out'"

# Without a display (wine reaches none) the window is refused with the
# reason, as the Linux window is without one: no window waits unseen.
(unset DISPLAY && cd "$work" && wine_run "$windows_tester" --window >"$work/no-display.out" 2>"$work/no-display.err")
status=$?
[ "$status" = 1 ] && grep -q "^vsptest3: cannot open a window" "$work/no-display.err" ||
  fail "without a display the Windows window gave $status: $(cat "$work/no-display.err")"

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
server=$!
read -r -t 10 number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=":$number"

(cd "$work" && wine_run "$winbuild/test_windows_window.exe" --gtest_brief=1) || fail "the GDI window's checks failed under wine"

# A data directory with a setup file (directories: the current one; a
# baseline run of 100 trials of 99999 flips) and the help files.
data_directory() {
  mkdir -p "$1"
  printf '\r\n\r\n 99999 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$1/VSPSETUP.TBL"
  cp "$linux_build/VESPRAN.HLP" "$linux_build/VESPRAN.INX" "$1/"
}

# Starts the tester of side $1 (windows or linux) in a window in directory
# $2; sets $tester and $window.
start_tester() {
  local side=$1 dir=$2
  data_directory "$dir"
  if [ "$side" = windows ]; then
    (cd "$dir" && HOME="$work/wine-home" WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all \
      exec /usr/lib/wine/wine64 "$windows_tester" --window >"$dir/out.txt" 2>"$dir/err.txt") &
  else
    # The X and sound libraries keep allocations to the end of the process.
    (cd "$dir" && XDG_CONFIG_HOME="$work/station" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
      exec "$linux_build/vsptest3" --window >"$dir/out.txt" 2>"$dir/err.txt") &
  fi
  tester=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$tester" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "$side: no window appeared: $(cat "$dir/err.txt")"
  xdotool windowfocus --sync "$window" 2>/dev/null
  sleep 1
}

# Waits up to ten seconds for the tester to end; sets $status.
wait_for_end() {
  local tries=100
  while kill -0 "$tester" 2>/dev/null && [ "$(awk '{ print $3 }' "/proc/$tester/stat" 2>/dev/null)" != Z ]; do
    [ "$tries" -gt 0 ] || fail "$1: the tester still runs ten seconds after it was told to end"
    sleep 0.1
    tries=$((tries - 1))
  done
  wait "$tester"
  status=$?
  tester=
}

# The number of pixels in which two pictures differ.
differing() { compare -metric AE "$1" "$2" null: 2>&1; }

# What the window shows, into $1.png, once it has been drawn: of the size
# $2, more than one colour, the same in two captures in a row, and, where
# $3 names a picture, not that one (the screen has changed since).
capture() {
  local shot=$1.png candidate=$1.candidate.png tries=50
  rm -f "$shot"
  while [ "$tries" -gt 0 ]; do
    import -window "$window" "$candidate" 2>/dev/null &&
      [ "$(identify -format '%wx%h' "$candidate")" = "$2" ] &&
      [ "$(identify -format '%k' "$candidate")" -gt 1 ] &&
      { [ -z "${3:-}" ] || [ "$(differing "$candidate" "$3")" != 0 ]; } &&
      [ -f "$shot" ] && [ "$(differing "$candidate" "$shot")" = 0 ] && return 0
    [ -f "$candidate" ] && mv "$candidate" "$shot"
    sleep 0.3
    tries=$((tries - 1))
  done
  fail "$(basename "$1"): the window did not settle at $2${3:+ with a changed screen}"
}

# Resizes the window to $1 x $2 and waits until it has taken the size.
resize() {
  xdotool windowsize "$window" "$1" "$2"
  local tries=50
  until xdotool getwindowgeometry "$window" | grep -q "Geometry: $1x$2"; do
    [ "$tries" -gt 0 ] || fail "the window did not take the size $1 x $2"
    sleep 0.1
    tries=$((tries - 1))
  done
}

# The main menu on side $1: its first size, two keys, its help and back,
# two more sizes, the close.
exercise() {
  local side=$1 dir=$work/$1-menu
  start_tester "$side" "$dir"
  capture "$work/$side-first" 1280x960
  # Down twice, by the arrow and by the keypad's 2 without Num Lock.
  xdotool key Down KP_Down
  capture "$work/$side-keys" 1280x960 "$work/$side-first.png"
  xdotool key F1
  capture "$work/$side-help" 1280x960 "$work/$side-keys.png"
  xdotool key Escape
  capture "$work/$side-after-help" 1280x960 "$work/$side-help.png"
  resize 1000 700
  capture "$work/$side-1000x700" 1000x700
  resize 700 380
  capture "$work/$side-700x380" 700x380
  python3 "$here/close_window.py" "$window" || fail "$side: the close could not be sent"
  wait_for_end "$side"
  echo "$status" >"$work/$side-status"
  tr -d '\r' <"$dir/out.txt" >"$work/$side-last-screen"
}

exercise windows
exercise linux

for shot in first keys help after-help 1000x700 700x380; do
  n=$(differing "$work/windows-$shot.png" "$work/linux-$shot.png")
  [ "$n" = 0 ] || fail "$shot: the Windows window differs from the Linux one in $n pixels"
done
# At 1000 x 700 the 640 x 480 picture sits in the middle, black around it.
for corner in 0,0 999,699 179,109 820,590; do
  colour=$(convert "$work/windows-1000x700.png" -format "%[hex:p{$corner}]" info:)
  [ "$colour" = 000000 ] || fail "the margin at $corner is $colour, not black"
done
[ "$(cat "$work/windows-status")" = "$(cat "$work/linux-status")" ] ||
  fail "closed, the Windows tester ended with $(cat "$work/windows-status"), the Linux one with $(cat "$work/linux-status")"
cmp -s "$work/windows-last-screen" "$work/linux-last-screen" ||
  fail "the last screens differ: $(diff "$work/windows-last-screen" "$work/linux-last-screen" | head -5)"
grep -q "Main Menu" "$work/windows-last-screen" || fail "the last screen is not the main menu"

# The close in the middle of a baseline run, Ctrl-C in the console the
# tester was started from (SIGINT, which wine gives the program as Ctrl-C),
# or the close of that console (on Windows its control event, delivered
# as Windows delivers it, on Linux SIGHUP): the session is closed in the
# journal (the station's key, the opening, the closing), as on Linux.
baseline_ended() {
  local side=$1 how=$2 dir=$work/$1-baseline-$2
  start_tester "$side" "$dir"
  xdotool type --delay 100 V
  xdotool key Return
  sleep 0.5
  xdotool key Down Return
  wait_for_file "$dir/VTJOURNL.LOG" 10 || fail "$side: no session was opened: $(cat "$dir/err.txt")"
  case $how in
    close) python3 "$here/close_window.py" "$window" || fail "$side: the close could not be sent" ;;
    ctrl-c) kill -INT "$tester" ;;
    console-closed) if [ "$side" = windows ]; then close_testers_console; else kill -HUP "$tester"; fi ;;
  esac
  wait_for_end "$side"
  [ "$(wc -l <"$dir/VTJOURNL.LOG")" -eq 3 ] || fail "$side, $how: the session was not closed: $(cat "$dir/VTJOURNL.LOG")"
  echo "$status $(tail -1 "$dir/VTJOURNL.LOG" | grep -o '"ended":"[^"]*","detail":"[^"]*"')" >"$work/$side-$how.result"
}
for how in close ctrl-c console-closed; do
  baseline_ended windows "$how"
  baseline_ended linux "$how"
  cmp -s "$work/windows-$how.result" "$work/linux-$how.result" ||
    fail "ended by $how in a baseline run, Windows gave $(cat "$work/windows-$how.result"), Linux $(cat "$work/linux-$how.result")"
done
echo "PASS: the Windows window shows and ends as the Linux one ($(cat "$work/windows-close.result"))"
