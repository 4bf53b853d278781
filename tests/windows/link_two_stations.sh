#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Telepathy link between a Windows station under wine and a Linux
# one, on loopback: the Linux tester as the sender's station (in tmux, on
# a port the host picks, as telepathy_two_stations.sh starts it) and the
# subject's station's side of the link on Windows, run by the tester's own
# code through Winsock (link_probe.exe: the Windows console cannot run the
# whole tester yet). A set of 25 cards: the sender's station received
# exactly the session, each target and the end; the Windows side exactly
# "ready", "sending" and "sent" of each card; the sender journals the
# session as completed.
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

grep -q '"entry":"sender-open","session":1,' "$sender_dir/VTJOURNL.LOG" || fail "the sender's journal has no opening"
grep -q '"entry":"sender-close","session":1,"cardsShown":25,"ended":"completed"' "$sender_dir/VTJOURNL.LOG" ||
  fail "the sender's journal has no closing: $(cat "$sender_dir/VTJOURNL.LOG")"
echo "PASS"
