# SPDX-License-Identifier: GPL-3.0-or-later
# Shared pieces of the Windows runs: the check for mingw-w64 and wine, and
# wine in a prefix of the run's own. Source it after tests/e2e/lib.bash
# where both are used (its $work and fail are taken then).

# Skips the run (status 77, which ctest shows as skipped) unless mingw-w64
# and wine are installed.
require_mingw_and_wine() {
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "SKIP: mingw-w64 (g++-mingw-w64-x86-64-posix) is not installed"
    exit 77
  fi
  if [ ! -x /usr/lib/wine/wine64 ]; then
    echo "SKIP: wine (wine64) is not installed"
    exit 77
  fi
}

if ! declare -F fail >/dev/null; then
  fail() {
    echo "FAIL: $*"
    exit 1
  }
fi
if [ -z "${work:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Runs a Windows program under wine: a fresh prefix (and home) of this
# run's own, wine's own messages off. The first start in a fresh prefix
# sets the prefix up (wineboot), which takes some seconds and whose
# messages are kept out of the program's output.
wine_run() {
  mkdir -p "$work/wine-home"
  if [ ! -f "$work/wine-prefix/system.reg" ]; then
    wine_beside wineboot --init >"$work/wineboot.log" 2>&1 ||
      { cat "$work/wineboot.log"; fail "wine could not set up its prefix"; }
  fi
  # The prefix's wine server ends with its last program, so that the run's
  # directory can go when it ends.
  wine_server -p0
  wine_beside "$@"
  local status=$?
  wine_server -w
  return $status
}

# A Windows program in the run's prefix, beside others running there.
wine_beside() { HOME="$work/wine-home" WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all /usr/lib/wine/wine64 "$@"; }

# The prefix's wine server, told what $@ says (-p0, -w, -k).
wine_server() { HOME="$work/wine-home" WINEPREFIX="$work/wine-prefix" /usr/lib/wine/wineserver "$@"; }

# Waits up to $2 seconds (tenths allowed) until file $1 holds something.
wait_for_file() {
  local tries
  tries=$(awk -v s="$2" 'BEGIN { print int(s * 10) }')
  until [ -s "$1" ]; do
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
    tries=$((tries - 1))
  done
}

# Waits until the program in the tmux pane waits for keys: wine's console
# puts the pane's terminal into raw mode then.
wait_for_raw_mode() {
  local tty tries=200
  tty=$(tmx display-message -p -t e2e '#{pane_tty}') || fail "no pane"
  until stty -a <"$tty" | grep -q -- '-icanon'; do
    [ "$tries" -gt 0 ] || fail "the program never waited for keys"
    sleep 0.1
    tries=$((tries - 1))
  done
}

# Sends the running vsptest3.exe its console's close event as Windows
# sends it (wine's console sends none).
close_testers_console() {
  wine_beside "$winbuild/control_event_probe.exe" vsptest3.exe 2 || fail "the console's close event could not be sent"
}
