#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Telepathy test with the sender at a station of its own: two real
# testers on loopback, the sender's station and the subject's. A whole set
# of 25 cards; the messages the subject's station received are exactly the
# ones the link's layout gives for "ready", "sending" and "sent" of each
# card, so nothing it got carried a target; the sender got each target of
# the raw-data file before its call. A third station that tries to join
# while the two are paired is turned away and records nothing. Both
# stations journal the session under its number.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: telepathy_two_stations.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/telepathy_stations.bash"
require_programs vsptest3 vspreport

start_sender
subject_dir="$work/subject"
start_subject sub "$subject_dir"
to_pairing sub 1
type_in sub "$(pairing_code)"
press sub Enter

# A third station, while the two are paired, with the code it saw.
third_dir="$work/third"
await snd "Session 1, 1 set"
start_subject third "$third_dir"
to_pairing third 1
type_in third "ABCD-EFGH-JKMN-PQRS"
press third Enter
await third "already paired with another station"
press third Space

for card in $(seq 1 25); do play_card sub "$card"; done
await sub "Closing Notes:"
press sub Enter
await sub "Main Menu"
await snd "Session 1 ended: completed"

[[ ! -s "$third_dir/VTRECORD.TBL" ]] || fail "the third station recorded a session"
[[ ! -s "$third_dir/VTJOURNL.LOG" ]] || fail "the third station journalled something"

raw="$subject_dir/TR000001.001"
[[ -f "$raw" ]] || fail "no raw-data file: $(ls "$subject_dir")"
[[ $(wc -l <"$raw") -eq 25 ]] || fail "the raw-data file has not 25 lines"

# What the subject's station received, worked out from the layout alone.
expected=$(
  message_hex R
  for card in $(seq 1 25); do
    message_hex G 1 "$card"
    message_hex D 1 "$card"
  done
)
diff <(echo "$expected") "$subject_dir/received.hex" >/dev/null ||
  fail "the subject's station received other bytes: $(diff <(echo "$expected") "$subject_dir/received.hex" | head -5)"

# The sender received the session, then each card's target as the raw data
# record it, then the end.
targets=$(tr -d '\r' <"$raw" | awk '{print $3}')
expected_sender=$(
  message_hex S 1 1 1
  card=0
  for name in $targets; do
    card=$((card + 1))
    message_hex T 1 "$card" "$(symbol_of "$name")"
  done
)
head -26 "$sender_dir/received.hex" | diff <(echo "$expected_sender") - >/dev/null ||
  fail "the sender's station received other targets: $(head -3 "$sender_dir/received.hex")"
[[ $(sed -n 27p "$sender_dir/received.hex") == "$(printf '%s' 'Ecompleted' | od -An -tx1 | tr -d ' \n')" ]] ||
  fail "the sender's station was not told the session completed"

grep -q '"entry":"sender-open","session":1,' "$sender_dir/VTJOURNL.LOG" || fail "the sender's journal has no opening"
grep -q '"entry":"sender-close","session":1,"cardsShown":25,"ended":"completed"' "$sender_dir/VTJOURNL.LOG" ||
  fail "the sender's journal has no closing: $(cat "$sender_dir/VTJOURNL.LOG")"
grep -q '"entry":"close","session":1,.*"done":1,.*"ended":"completed"' "$subject_dir/VTJOURNL.LOG" ||
  fail "the subject's journal does not close the session"
"$build/vspreport" --verify "$subject_dir" >"$work/verify.txt" 2>&1 || fail "--verify: $(cat "$work/verify.txt")"

# The set's targets were committed before its first call: the commitment
# is the SHA-256 of the salt's bytes and the targets as digits, and a
# revealed target changed afterwards is found.
digits=$(for name in $targets; do symbol_of "$name"; done | tr -d '\n')
reveal=$(tail -1 "$subject_dir/VTJOURNL.LOG")
salt=$(grep -o '"salt":"[0-9a-f]*"' <<<"$reveal" | cut -d'"' -f4)
[[ "$reveal" == *"\"targets\":\"$digits\""* ]] || fail "the closing entry does not reveal the raw data's targets: $reveal"
commitment=$( (printf "$(sed 's/../\\x&/g' <<<"$salt")"; printf '%s' "$digits") | sha256sum | cut -d' ' -f1)
grep -q "\"entry\":\"commit\",.*\"set\":1,\"sha256\":\"$commitment\"" "$subject_dir/VTJOURNL.LOG" ||
  fail "no commitment $commitment before the set: $(grep commit "$subject_dir/VTJOURNL.LOG")"
changed=$( [[ ${digits:0:1} == 1 ]] && echo 2 || echo 1)${digits:1}
sed -i "\$s/\"targets\":\"$digits\"/\"targets\":\"$changed\"/" "$subject_dir/VTJOURNL.LOG"
"$build/vspreport" --verify "$subject_dir" >"$work/verify.txt" 2>&1 && fail "--verify took a changed target"
grep -q "set 1: the revealed targets are not the ones committed before the set" "$work/verify.txt" ||
  fail "--verify does not name the changed set: $(cat "$work/verify.txt")"

echo "PASS: a Telepathy set over two stations, a third station turned away, its commitment verified"
