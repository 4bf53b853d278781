#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The faults of the two-station Telepathy test, in real testers on
# loopback: a wrong pairing code is refused at both stations and spends the
# code; a sender's station lost in the second set ends the session at the
# subject's station with a message, keeping the first set and recording
# nothing of the second's trial line, journalled as link-lost; the old code
# given again to a sender restarted on the same port is refused; a station
# that accepts the connection and never answers gives a message. None of
# the refused attempts records anything.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: telepathy_link_faults.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/telepathy_stations.bash"
require_programs vsptest3 vspreport

records() { [ -f "$1/VTRECORD.TBL" ] && echo $(($(stat -c %s "$1/VTRECORD.TBL") / 202)) || echo 0; }

start_sender
subject_dir="$work/subject"
start_subject sub "$subject_dir"

# A wrong code.
to_pairing sub 2
first_code=$(pairing_code)
type_in sub "ZZZZ-ZZZZ-ZZZZ-ZZZZ"
press sub Enter
await sub "Pairing failed: the sender's station refused the pairing code\."
await snd "Refused 127\.0\.0\.1:[0-9]+: wrong code"
[[ "$(pairing_code)" != "$first_code" ]] || fail "the sender shows the spent code again"
[[ $(records "$subject_dir") -eq 0 ]] || fail "a refused pairing recorded a session"
press sub Space
await sub "Main Menu"

# The right code, then the sender's station lost in set 2.
to_pairing sub 2
code=$(pairing_code)
type_in sub "$code"
press sub Enter
for card in $(seq 1 25); do play_card sub "$card"; done
await sub "Closing Notes:"
press sub Enter
await sub "Press any key when you are ready to begin set number 2"
press sub Space
for card in 1 2 3; do play_card sub "$card"; done
await sub "Card +4( |\$)"
tmx kill-session -t snd
await sub "The link to the sender's station: the connection was closed" 20
await sub "The set in progress is not recorded"
press sub Space

# The second subject added (file code 002) has the session.
trial="$subject_dir/TL000001.002"
[[ -f "$trial" ]] || fail "no trial data file: $(ls "$subject_dir")"
[[ $(wc -l <"$trial") -eq 1 ]] || fail "the trial data file has not just the first set's line: $(cat "$trial")"
[[ $(wc -l <"$subject_dir/TR000001.002") -eq 28 ]] || fail "the raw-data file has not the 28 cards played"
grep -q '"entry":"close","session":1,.*"done":1,.*"ended":"link-lost","detail":"the connection was closed in set 2 at card 4"' \
  "$subject_dir/VTJOURNL.LOG" || fail "the journal does not say the link was lost: $(tail -1 "$subject_dir/VTJOURNL.LOG")"
grep -q '"entry":"sender-open","session":1,' "$sender_dir/VTJOURNL.LOG" || fail "the sender's journal has no opening"

# The sender restarted on the same port; the old code is spent.
tmx new-session -d -s snd -x 80 -y 25 \
  "$(station_command "$sender_dir" "$sender_dir/received2.hex" --sender "127.0.0.1:$port")" || fail "no sender again"
await snd "Listening on port $port"
await sub "Main Menu"
to_pairing sub 1
type_in sub "$code"
press sub Enter
await sub "Pairing failed: the sender.s station refused the pairing code\."
await sub "Nothing was recorded"
press sub Space
[[ $(records "$subject_dir") -eq 1 ]] || fail "the refused reconnection recorded a session"

# A station that takes the connection and never answers.
silent_port_file="$work/silent.port"
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
c, _ = s.accept(); time.sleep(30)
' "$silent_port_file" &
silent=$!
for _ in $(seq 50); do [ -s "$silent_port_file" ] && break; sleep 0.1; done
port=$(cat "$silent_port_file")
silent_dir="$work/silent"
start_subject quiet "$silent_dir"
to_pairing quiet 1
type_in quiet "ABCD-EFGH-JKMN-PQRS"
press quiet Enter
await quiet "Pairing failed: no answer in time\." 20
kill "$silent" 2>/dev/null
[[ $(records "$silent_dir") -eq 0 ]] || fail "a silent sender's session was recorded"

"$build/vspreport" --verify "$subject_dir" >"$work/verify.txt" 2>&1 || fail "--verify: $(cat "$work/verify.txt")"
grep -q "link-lost" "$work/verify.txt" || fail "--verify does not list the lost link: $(cat "$work/verify.txt")"

echo "PASS: wrong code, lost sender, spent code, silent sender"
