#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The signed journal with the real programs: two psychokinesis sessions from
# the system's generator (the source's start-up test before the first),
# then vspreport --head, --verify with the anchor and the station's own
# station.pub, and the attacks an editor of the data directory can make
# without the station's key: an old figure changed with the chain rebuilt,
# the newest line deleted (found by the anchor).
#   $1: the CMake binary directory.
set -u

build=${1:?usage: journal_signed.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3 vspreport

printf '\r\n\r\n 101 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/VSPSETUP.TBL"
printf '#!/bin/sh\nexec "%s" --random=system\n' "$build/vsptest3" >"$work/tester.sh"
chmod +x "$work/tester.sh"
# One run of the tester: a new subject, a psychokinesis session of two
# trials, its closing notes, exit.
run_session() {
  $1 "$work/tester.sh"
  pass_help_question
  expect "Main Menu"
  keys Down
  keys Down
  keys Enter                                 # Psychokinesis Test
  add_subject "$2" F 2
  expect "PREPARE YOURSELF"
  keys Enter
  for trial in 1 2; do
    expect "Trial # $trial " 10
    expect "Press Any Key to continue" 10
    keys Space
  done
  expect "Closing Notes:"
  text "$2"
  keys Enter
  expect "Main Menu"
  exit_tester
}
run_session start_program "SIGNED ONE"
run_session restart_program "SIGNED TWO"

station="$XDG_CONFIG_HOME/vespran"
[[ $(stat -c %a "$station") == 700 && $(stat -c %a "$station/station.key") == 600 ]] ||
  fail "the station's directory or key is readable by others: $(ls -la "$station")"
journal="$work/VTJOURNL.LOG"
[[ $(wc -l <"$journal") -eq 5 ]] || fail "the journal has not a key and two entries per session: $(cat "$journal")"
[[ $(head -1 "$journal") == *'"entry":"key","publicKey":"'$(cut -c1-64 "$station/station.pub")'"'* ]] ||
  fail "the first entry does not announce the station's key: $(head -1 "$journal")"

head=$("$build/vspreport" --head "$work")
[[ $? -eq 0 ]] || fail "--head failed"
hash=${head%% *}
[[ "$hash" == $(tail -1 "$journal" | tr -d '\n' | sha256sum | cut -c1-64) ]] ||
  fail "--head does not give the last line's hash: $head"
"$build/vspreport" --verify --anchor "$hash" --trust "$station/station.pub" "$work" >"$work/verify.txt"
[[ $? -eq 0 ]] || fail "--verify of untouched data: $(cat "$work/verify.txt")"
grep -q "^Station key $(cut -c1-64 "$station/station.pub") .*, announced in line 1, signed 5 entries$" \
  "$work/verify.txt" || fail "--verify does not list the station's key: $(cat "$work/verify.txt")"

cp "$journal" "$work/journal.good"
# An old figure changed and every hash after it recomputed.
python3 - "$journal" <<'PY'
import hashlib, json, sys
path = sys.argv[1]
lines = open(path, encoding="utf-8").read().splitlines()
entry = json.loads(lines[2])
entry["hits"] = entry["hits"] + 1
lines[2] = json.dumps(entry, separators=(",", ":"), ensure_ascii=False)
for k in range(3, len(lines)):
    entry = json.loads(lines[k])
    entry["prev"] = hashlib.sha256(lines[k - 1].encode()).hexdigest()
    lines[k] = json.dumps(entry, separators=(",", ":"), ensure_ascii=False)
open(path, "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
"$build/vspreport" --verify "$work" >"$work/verify.txt"
[[ $? -eq 1 ]] || fail "a rechained forgery passed --verify: $(cat "$work/verify.txt")"
grep -q "^VTJOURNL.LOG: DAMAGED: line 3 does not match its signature: it was changed after it was signed$" \
  "$work/verify.txt" || fail "--verify does not name the forged line: $(cat "$work/verify.txt")"

head -n 4 "$work/journal.good" >"$journal"
"$build/vspreport" --verify --anchor "$hash" "$work" >"$work/verify.txt"
[[ $? -eq 1 ]] || fail "the newest line deleted passed --verify --anchor: $(cat "$work/verify.txt")"
grep -q "^VTJOURNL.LOG: DAMAGED: holds no entry $hash (the anchor)" "$work/verify.txt" ||
  fail "--verify does not miss the anchored entry: $(cat "$work/verify.txt")"
grep -q "^KN000002.002: DAMAGED: record 2 holds the session's closing notes, but its closing entry is gone$" \
  "$work/verify.txt" || fail "--verify does not tell the closing gone from the record: $(cat "$work/verify.txt")"

echo "PASS: the signed journal verified, and its forgeries were found"
