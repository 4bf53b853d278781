#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Telepathy link between a Windows station under wine and a Linux
# one, on loopback, both ways. The Windows console cannot run the whole
# tester yet, so the Windows side is the tester's own code on a headless
# PC, through Winsock. First the Linux tester as the sender's station (in
# tmux, on a port the host picks, as telepathy_two_stations.sh starts it)
# and the subject's station's side of the link on Windows (link_probe.exe);
# then the sender's station on Windows (sender_probe.exe) and the Linux
# tester as the subject's station. A set of 25 cards each time: the
# sender's station received exactly the session, each target and the end;
# the subject's exactly "ready", "sending" and "sent" of each card; the
# sender journals the session as completed.
# Usage: link_two_stations.sh <Linux build dir> <Windows build dir>
set -u
build=${1:?usage: link_two_stations.sh <Linux build dir> <Windows build dir>}
winbuild=$(cd "${2:?usage: link_two_stations.sh <Linux build dir> <Windows build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.bash"
. "$here/../e2e/telepathy_stations.bash"
. "$here/lib.bash"
require_mingw_and_wine
require_programs vsptest3
[ -f "$winbuild/link_probe.exe" ] || fail "no $winbuild/link_probe.exe (the Windows build did not run)"

start_sender
code=$(pairing_code)
[ -n "$code" ] || fail "the sender's station shows no pairing code"

# The 25 targets: each symbol five times, in an order of this run's own.
symbols=$(for s in 1 2 3 4 5 1 2 3 4 5 1 2 3 4 5 1 2 3 4 5 1 2 3 4 5; do echo "$RANDOM $s"; done | sort -n | cut -d' ' -f2)
cd "$work" || fail "cd"
# shellcheck disable=SC2086
wine_run "$winbuild/link_probe.exe" "127.0.0.1:$port" "$code" "Z:$work/windows.hex" $symbols >"$work/probe.txt" 2>&1 ||
  fail "the Windows station failed: $(cat "$work/probe.txt")"
grep -q "^sent 25 cards" "$work/probe.txt" || fail "the Windows station says: $(cat "$work/probe.txt")"
await snd "Session 1 ended: completed"

expected_sender=$(
  message_hex S 1 1 1
  card=0
  for s in $symbols; do
    card=$((card + 1))
    message_hex T 1 "$card" "$s"
  done
  printf '%s' 'Ecompleted' | od -An -tx1 | tr -d ' \n'
  echo
)
diff <(echo "$expected_sender") "$sender_dir/received.hex" >/dev/null ||
  fail "the sender's station received other bytes: $(diff <(echo "$expected_sender") "$sender_dir/received.hex" | head -5)"

expected_windows=$(
  message_hex R
  for card in $(seq 1 25); do
    message_hex G 1 "$card"
    message_hex D 1 "$card"
  done
)
diff <(echo "$expected_windows") <(tr -d '\r' <"$work/windows.hex") >/dev/null ||
  fail "the Windows station received other bytes: $(head -3 "$work/windows.hex")"

# Each sender's journal opens and closes the session.
check_sender_journal() {
  grep -q '"entry":"sender-open","session":1,' "$1/VTJOURNL.LOG" || fail "the $2 sender's journal has no opening"
  grep -q '"entry":"sender-close","session":1,"cardsShown":25,"ended":"completed"' "$1/VTJOURNL.LOG" ||
    fail "the $2 sender's journal has no closing: $(cat "$1/VTJOURNL.LOG")"
}
check_sender_journal "$sender_dir" Linux

# The reverse: the sender's station on Windows, a Linux subject's station
# (the tester in tmux) recording a whole set with raw data.
windows_sender="$work/windows-sender"
mkdir -p "$windows_sender"
(cd "$windows_sender" && wine_run "$winbuild/sender_probe.exe" "Z:$windows_sender/received.hex" >"$work/sender.txt" 2>&1) &
sender_pid=$!
# A run that fails leaves no Windows station behind: the prefix's programs
# end with the run.
trap 'wine_server -k 2>/dev/null; cleanup' EXIT
for _ in $(seq 1 300); do
  grep -q "^code " "$work/sender.txt" 2>/dev/null && break
  sleep 0.1
done
read -r _ code _ port < <(tr -d '\r' <"$work/sender.txt" | grep "^code ")
[ -n "${port:-}" ] || fail "the Windows sender's station shows no code: $(cat "$work/sender.txt")"
subject_dir="$work/subject"
start_subject sub "$subject_dir"
to_pairing sub 1
type_in sub "$code"
press sub Enter
for card in $(seq 1 25); do play_card sub "$card"; done
await sub "Closing Notes:"
press sub Enter
await sub "Main Menu"
wait "$sender_pid" || fail "the Windows sender's station failed: $(cat "$work/sender.txt")"
grep -q "^Session 1 ended: completed" <(tr -d '\r' <"$work/sender.txt") ||
  fail "the Windows sender's station says: $(cat "$work/sender.txt")"

raw="$subject_dir/TR000001.001"
[[ $(wc -l <"$raw") -eq 25 ]] || fail "the raw-data file has not 25 lines"
expected_sender=$(
  message_hex S 1 1 1
  card=0
  for name in $(tr -d '\r' <"$raw" | awk '{print $3}'); do
    card=$((card + 1))
    message_hex T 1 "$card" "$(symbol_of "$name")"
  done
  printf '%s' 'Ecompleted' | od -An -tx1 | tr -d ' \n'
  echo
)
diff <(echo "$expected_sender") <(tr -d '\r' <"$windows_sender/received.hex") >/dev/null ||
  fail "the Windows sender's station received other bytes: $(head -3 "$windows_sender/received.hex")"
diff <(echo "$expected_windows") "$subject_dir/received.hex" >/dev/null ||
  fail "the Linux subject's station received other bytes: $(head -3 "$subject_dir/received.hex")"
check_sender_journal "$windows_sender" Windows
echo "PASS"
