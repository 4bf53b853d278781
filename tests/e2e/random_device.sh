#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A psychokinesis session drawn from a device in the real program: a FIFO
# that sends 2760 bytes of random data and then falls silent, as an unplugged
# serial generator would. The first 2500 bytes go to the source's start-up
# test before the run's first session. The session must end one second
# after the device stops, with its message, keeping the four trials the
# remaining 2080 bits made (1 bit for the starting target, a decoy run of
# 255 flips and 255 flips a trial), and the journal must say how it ended. An unknown source is
# refused before the screen starts.
#   $1: the CMake binary directory (the program is $1/vsptest3).
set -u

build=${1:?usage: random_device.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3


"$build/vsptest3" --random=dice >"$work/out" 2>"$work/err"
status=$?
[[ $status -eq 2 ]] || fail "an unknown source gave status $status"
grep -q "unknown random source 'dice' (classic, system or device:PATH)" "$work/err" ||
  fail "no reason for the refusal: $(cat "$work/err")"

printf '\r\n\r\n 255 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/VSPSETUP.TBL"
mkfifo "$work/rng"
# Opening the FIFO for writing waits until the program opens it to read.
(head -c 2760 /dev/urandom; sleep 60) >"$work/rng" &
feeder=$!
trap 'kill "$feeder" 2>/dev/null; cleanup' EXIT

# The pane runs one program without arguments: a script that adds them.
printf '#!/bin/sh\nexec "%s" --random=device:%s\n' "$build/vsptest3" "$work/rng" >"$work/tester.sh"
chmod +x "$work/tester.sh"
start_program "$work/tester.sh"
pass_help_question
expect "Main Menu"
keys Down
keys Down
keys Enter                                   # Psychokinesis Test
add_subject "DEVICE TESTER" M 6
expect "PREPARE YOURSELF"
keys Enter
for trial in 1 2 3 4; do
  expect "Trial # $trial " 10
  expect "Press Any Key to continue" 10
  keys Space
done
expect "The random source did not answer within a second; the session has ended." 10
screen | grep -qF "device:$work/rng" || fail "the message does not name the source"
keys Space
expect "Main Menu"
exit_tester

trial_file="$work/KN000001.001"
[[ $(wc -l <"$trial_file") -eq 4 ]] || fail "the trial data file has not the 4 finished trials: $(cat "$trial_file")"
journal="$work/VTJOURNL.LOG"
[[ $(wc -l <"$journal") -eq 3 ]] || fail "the journal has not the station's key and two entries: $(cat "$journal")"
opening=$(sed -n 2p "$journal")
closing=$(tail -1 "$journal")
[[ "$opening" == *"\"source\":\"device:$work/rng\""* ]] || fail "the opening entry names no device: $opening"
[[ "$closing" == *'"done":4,'* ]] || fail "the closing entry does not count 4 trials: $closing"
[[ "$closing" == *'"ended":"source-failure","detail":"did not answer within a second"'* ]] ||
  fail "the closing entry does not say how the session ended: $closing"

echo "PASS: the silent device ended the session after 4 trials"
