#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real tester in a real console, Linux against Windows: a baseline run
# (100 trials of 501 flips, raw data, the journal) chosen by keys from the
# main menu, once by the Linux vsptest3 in tmux and once by vsptest3.exe in
# wine's console in tmux, both with the clock standing at 05-03-1990
# 12:00:00 (faketime; the monotonic clock left running, so that waits
# still end). The trial file, the raw data, the record and the session
# table are the Linux build's byte for byte, and so is the journal but for
# the station's own key, signatures, host name and process id
# (same_journal.py).
# Wine's server runs outside faketime: under a clock that stands still it
# never ends a wait. Wine's console shows the screens only in part
# (console_under_wine.sh says what it lacks), so the Windows run is
# followed by the pane's terminal modes and the files.
# Usage: console_baseline_matches_linux.sh <Linux build dir> <Windows build dir>
set -u
usage="usage: console_baseline_matches_linux.sh <Linux build dir> <Windows build dir>"
build=${1:?$usage}
winbuild=$(cd "${2:?$usage}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.bash"
. "$here/lib.bash"
require_programs vsptest3
require_mingw_and_wine
if ! command -v faketime >/dev/null; then
  echo "SKIP: faketime is not installed"
  exit 77
fi
[ -f "$winbuild/vsptest3.exe" ] || fail "no $winbuild/vsptest3.exe (the Windows build did not run)"

frozen="FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '1990-05-03 12:00:00'"
for side in linux windows; do
  mkdir "$work/$side"
  printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$work/$side/VSPSETUP.TBL"
  cp "$build/VESPRAN.HLP" "$build/VESPRAN.INX" "$work/$side/" || fail "no help files in $build"
done

# Waits until the baseline run's 100 trial lines are written.
wait_for_trials() {
  local tries=600
  until [ "$(wc -l <"$1" 2>/dev/null)" = 100 ]; do
    [ "$tries" -gt 0 ] || fail "the baseline run in $(dirname "$1") did not finish"
    sleep 0.1
    tries=$((tries - 1))
  done
}

# Validate, Yes; the plot left; Exit, Yes.
start_run() { for key in V Enter Down Enter; do keys "$key"; done; }
end_program() {
  sleep 1 # the plot is drawn after the last trial line
  keys Space
  for key in E Enter Down Enter; do keys "$key"; done
}

# Linux (a sanitizer build takes faketime's preloaded library after its
# own runtime).
tmx new-session -d -s e2e -x 80 -y 25 \
  "cd '$work/linux' && env TERM=xterm-256color ASAN_OPTIONS=verify_asan_link_order=0 $frozen '$build/vsptest3'; echo \$? >'$work/linux.status'; exec sleep 600" ||
  fail "tmux could not start"
expect "Main Menu"
start_run
wait_for_trials "$work/linux/BL000001.tbl"
end_program
wait_for_file "$work/linux.status" 10 || fail "the Linux tester did not end"
[ "$(cat "$work/linux.status")" = 0 ] || fail "the Linux tester ended with $(cat "$work/linux.status")"
next_tmux_server

# Windows: the prefix set up first, then its server started outside
# faketime.
wine_run "$winbuild/vsptest3.exe" --version >/dev/null || fail "vsptest3.exe --version failed"
wine_env="HOME='$work/wine-home' WINEPREFIX='$work/wine-prefix' WINEDEBUG=-all"
wine_server -p5
tmx new-session -d -s e2e -x 80 -y 25 \
  "cd '$work/windows' && env $wine_env $frozen /usr/lib/wine/wine64 '$winbuild/vsptest3.exe';
   echo \$? >'$work/windows.status'; exec sleep 600" || fail "tmux could not start"
wait_for_raw_mode
start_run
wait_for_trials "$work/windows/BL000001.tbl"
end_program
wait_for_file "$work/windows.status" 20 || fail "vsptest3.exe did not end"
[ "$(cat "$work/windows.status")" = 0 ] || fail "vsptest3.exe ended with $(cat "$work/windows.status")"
tmx kill-server
wine_server -w

for f in BL000001.tbl BR000001.tbl VTRECORD.TBL SESSION.TBL; do
  cmp "$work/linux/$f" "$work/windows/$f" || fail "$f differs"
  echo "$f: $(wc -c <"$work/linux/$f") bytes alike"
done
grep -q '"time":"1990-05-03T12:00:00' "$work/windows/VTJOURNL.LOG" || fail "the Windows journal's times are not the frozen clock's"
python3 "$here/same_journal.py" "$work/linux/VTJOURNL.LOG" "$work/windows/VTJOURNL.LOG" || fail "the journals differ"
echo "PASS"
