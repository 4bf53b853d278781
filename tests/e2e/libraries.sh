#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Which libraries the tester maps: in a terminal (tmux) none of the
# window's (SDL2, X11, xcb, Wayland, audio), read from /proc/PID/maps at the
# main menu; with --window under Xvfb the window module and SDL2, and the
# window shows the PC's blue bars of the main menu.
# Usage: libraries.sh <cmake binary dir>
set -u
build=${1:?usage: libraries.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3

window_libraries='lib(SDL2|X11|xcb|wayland|asound|pulse|pipewire|GL|EGL|vulkan|dbus)[^/]*\.so'

write_setup
start_program "$build/vsptest3"
pass_help_question
shell=$(tmx display-message -p -t e2e '#{pane_pid}')
program=$(pgrep -P "$shell" -x vsptest3) || fail "no tester process under the pane's shell"
maps=$(cat "/proc/$program/maps") || fail "cannot read the tester's memory map"
mapped=$(grep -oE "$window_libraries" <<<"$maps" | sort -u | tr '\n' ' ')
[ -z "$mapped" ] || fail "the terminal tester maps window libraries: $mapped"
grep -q "vespran-window" <<<"$maps" && fail "the terminal tester loaded the window module"
exit_tester

if [ ! -f "$build/vespran-window.so" ]; then
  echo "PASS (terminal; this build has no window module)"
  exit 0
fi
if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null; then
  echo "PASS (terminal; SKIP window: Xvfb or ImageMagick is not installed)"
  exit 0
fi
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { kill "$xvfb"; fail "Xvfb did not start"; }
export DISPLAY=":$(cat "$work/display")"
(cd "$work" && SDL_AUDIODRIVER=dummy exec "$build/vsptest3" --window >"$work/window.out" 2>&1) &
window=$!
# The tester first: one whose display goes away first does not end.
stop_window() {
  kill "$window" 2>/dev/null
  wait "$window" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
# The banner and key bars: the PC's blue (0000AA), a good share of the
# display wherever the window stands and however it is scaled.
blue_share() {
  import -window root "png:$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -fill black +opaque '#0000AA' -fill white -opaque '#0000AA' -format '%[fx:mean>0.01]' info:
}
shown=""
for _ in $(seq 50); do
  sleep 0.1
  kill -0 "$window" 2>/dev/null || break
  grep -q "vespran-window" "/proc/$window/maps" 2>/dev/null || continue
  shown=$(blue_share)
  [ "$shown" = "1" ] && break
done
maps=$(cat "/proc/$window/maps" 2>/dev/null)
stop_window
grep -q "vespran-window" <<<"$maps" || fail "the window tester did not load the module: $(cat "$work/window.out")"
grep -qE 'libSDL2' <<<"$maps" || fail "the window tester maps no SDL2"
[ "$shown" = "1" ] || fail "the window shows no banner bar"
echo "PASS"
exit 0
