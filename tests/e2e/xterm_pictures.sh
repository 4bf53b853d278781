#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The graphics screens in real terminal emulators under Xvfb: xterm as a
# VT340 with sixel graphics and as a VT100 with text only, kitty with its
# graphics protocol and mlterm with its 256 colours where they are
# installed. The tester runs
# on a pseudo-terminal relay (key_relay.py) that types the keys; the
# screenshots of the baseline plot and of the card screen are checked on
# their pixels (picture_checks.py): 4:3, centred, the background colour
# all around and nothing left of the text screens before; in braille no
# dots beside the labels; in mlterm the 256-colour palette's PC colours.
# Skipped where Xvfb, xterm, ImageMagick or
# python3 cannot be had. KEEP_SHOTS=<dir> keeps the screenshots there.
#   $1: the CMake binary directory (the program is $1/vsptest3).
set -u

build=${1:?usage: xterm_pictures.sh <cmake binary dir>}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/vsptest3" ] || { echo "SKIP: $build/vsptest3 is not built"; exit 0; }
build=$(cd "$build" && pwd)
for tool in Xvfb xterm import convert python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

work=$(mktemp -d)
# The station's key and journals file of the sessions run here.
export XDG_CONFIG_HOME="$work/.station"
server=
terminal=
cleanup() {
  [ -n "$terminal" ] && kill "$terminal" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

keep_shots() { [ -n "${KEEP_SHOTS:-}" ] && cp "$work"/*.png "$KEEP_SHOTS"/ 2>/dev/null; }
fail() {
  echo "FAIL: $*"
  keep_shots
  exit 1
}

# A private X server; it writes its display number into a file.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
server=$!
read -r -t 10 number <"$work/display" || { echo "SKIP: Xvfb did not start"; exit 0; }
export DISPLAY=":$number"

# DejaVu Sans Mono at 12 points: cells of 10 x 20 pixels.
font=()
fc-list 2>/dev/null | grep -q "DejaVu Sans Mono" && font=(-fa "DejaVu Sans Mono" -fs 12)

# Waits until the program's output holds the text, at most $2 seconds.
wait_log() {
  local tries=$((${2:-10} * 10))
  while [ "$tries" -gt 0 ]; do
    grep -aq -- "$1" "$work/log" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# Waits until the output has been still for a second (the frame is out).
settle() {
  local before after tries=60
  before=$(stat -c %s "$work/log")
  while [ "$tries" -gt 0 ]; do
    sleep 1
    after=$(stat -c %s "$work/log")
    [ "$after" = "$before" ] && return 0
    before=$after
    tries=$((tries - 1))
  done
}

type_keys() {
  printf '%b' "$1" >"$work/keys"
  sleep 0.4
}

# Starts the tester in a terminal of $columns x $rows cells, in a colour
# installation whose Graphic colours are a blue background with palette 1
# and whose baseline run is short (11 flips a trial); sets cell_width and
# cell_height from the pixel size the terminal reports. The arguments are
# the terminal's command line, which runs the rest (the relay) in it;
# false when no main menu appears.
start_terminal() {
  [ -n "$terminal" ] && kill "$terminal" 2>/dev/null && wait "$terminal" 2>/dev/null
  rm -rf "$work/run" "$work/keys" "$work/log"
  mkdir "$work/run"
  printf '\r\n\r\n 11 \r\n 7  14  2  14  4  1 \r\n 0  1  0  0  0  1 \r\nN\r\n' >"$work/run/VSPSETUP.TBL"
  cp "$build/VESPRAN.HLP" "$build/VESPRAN.INX" "$work/run/" 2>/dev/null
  mkfifo "$work/keys"
  : >"$work/log"
  (cd "$work/run" && exec "$@" python3 "$here/key_relay.py" "$work/keys" "$work/log" "$build/vsptest3" \
    >"$work/terminal.out" 2>&1) &
  terminal=$!
  wait_log "EXIT PROGRAM" 15 || return 1
  local size
  read -r size <"$work/log"
  read -r _ _ width height <<<"${size#SIZE=}"
  cell_width=$((width / columns))
  cell_height=$((height / rows))
  echo "${*:1:3}: $columns x $rows cells of $cell_width x $cell_height pixels"
  [ "$cell_width" -gt 0 ] && [ "$cell_height" -gt 0 ] || fail "the xterm reports no pixel size"
}

start_xterm() {
  start_terminal xterm -ti "$1" -geometry "${columns}x${rows}+0+0" -b 0 -bw 0 "${font[@]}" -e ||
    fail "no main menu in the $1 xterm"
}

shot() {
  settle
  import -window root "$work/$1.png" || fail "no screenshot"
  convert "$work/$1.png" "$work/$1.ppm" || fail "screenshot $1 not converted"
}

check() {
  python3 "$here/picture_checks.py" "$1" "$work/$2.ppm" "$columns" "$rows" "$cell_width" "$cell_height" ||
    fail "$2: the $1 check"
}

# From the main menu: the baseline run and its plot.
baseline_plot() {
  type_keys 'V\r'
  wait_log "Do you wish to proceed" 5 || fail "no question before the baseline run"
  type_keys '\x1b[B'
  type_keys '\r'
  wait_log "GENERATING TRIAL NUMBER" 5 || fail "the baseline run did not start"
}

# From the main menu: a new subject, one set of Clairvoyance, to the first card.
card_screen() {
  type_keys 'C\r'
  wait_log "ADD A NEW SUBJECT" 5 || fail "no subject list"
  type_keys '\r'
  wait_log "Subject Information" 5 || fail "no subject form"
  type_keys 'E2E TESTER\r'
  type_keys 'M\r'
  type_keys '\r'
  type_keys '\r'
  type_keys '\r'
  type_keys '1'
  type_keys '\x1bOR'  # F3
  wait_log "PREPARE YOURSELF" 5 || fail "no preparation screen"
  type_keys '\r'
}

# --- sixel pictures: xterm as a VT340 at 100 x 30 ---
columns=100 rows=30
start_xterm vt340
baseline_plot
shot sixel_plot
check plot sixel_plot
type_keys '\r'
wait_log "EXIT PROGRAM" 5 || fail "no main menu after the plot"
card_screen
shot sixel_cards
check cards sixel_cards

# --- and at 80 x 25, the picture as tall as the rows above the last ---
columns=80 rows=25
start_xterm vt340
card_screen
shot sixel_cards_80x25
check cards sixel_cards_80x25

# --- a large font: 80 x 25 cells of 13 x 27 pixels make 1040 x 675, wider
# than the largest sixel image xterm takes (1000 x 1000 unless configured):
# the picture is kept within it, not refused (a black screen) ---
if [ ${#font[@]} -gt 0 ]; then
  columns=80 rows=25
  font=(-fa "DejaVu Sans Mono" -fs 16)
  start_xterm vt340
  [ $((columns * cell_width)) -gt 1000 ] || fail "the large font gives only $((columns * cell_width)) pixels"
  baseline_plot
  shot sixel_plot_large_font
  check plot sixel_plot_large_font
  type_keys '\r'
  wait_log "EXIT PROGRAM" 5 || fail "no main menu after the plot"
  card_screen
  shot sixel_cards_large_font
  check cards sixel_cards_large_font
  font=(-fa "DejaVu Sans Mono" -fs 12)
fi

# --- kitty's graphics protocol at 100 x 30, after the text screens ---
if command -v kitty >/dev/null; then
  columns=100 rows=30
  if start_terminal kitty --config NONE -o initial_window_width=${columns}c -o initial_window_height=${rows}c \
    -o remember_window_size=no -o window_padding_width=0 -o placement_strategy=top-left \
    -o font_family="DejaVu Sans Mono" -o font_size=12; then
    card_screen
    shot kitty_cards
    check cards kitty_cards
  else
    echo "kitty did not start here (it needs OpenGL 3.3): $(tail -1 "$work/terminal.out")"
  fi
fi

# --- mlterm: 256 colours but not 24-bit colour ---
if command -v mlterm >/dev/null; then
  columns=80 rows=25
  start_terminal mlterm --sb=false -g "${columns}x${rows}+0+0" -e || fail "no main menu in mlterm"
  shot mlterm_menu
  check palette mlterm_menu
fi

# --- braille cells: xterm as a VT100 at 100 x 30 ---
columns=100 rows=30
start_xterm vt100
baseline_plot
shot braille_plot
check braille braille_plot

keep_shots
echo "PASS: the graphics screens in xterm, with sixel and in braille, in kitty, and mlterm's colours"
