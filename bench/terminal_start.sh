#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tester's start in a terminal that answers none of its queries (a
# pseudo-terminal nobody replies on): the time from starting the program to
# its main menu on the screen, its resident memory there and the shared
# libraries it maps; an ncurses program drawing a menu is the peer. The two
# are started in turn, rounds after a warm-up; figures are medians, the
# ratios the medians of each round's ratio.
#
# Usage: bench/terminal_start.sh [build directory]
#   The directory defaults to build-bench (a Release build, configured when
#   it does not exist yet). VESP_BENCH_ROUNDS sets the rounds (9).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${VESP_BENCH_ROUNDS:-9}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESP_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target vsptest3 helpfiles bench_peer_menu >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/VSPSETUP.TBL"
cp "$build/VESPRAN.HLP" "$build/VESPRAN.INX" "$work/"

python3 - "$rounds" "$work" "$build/vsptest3" "$build/bench/bench_peer_menu" <<'PY'
import os, pty, select, signal, statistics, sys, time

rounds, work, program, peer = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
marker = b"EXIT PROGRAM"

def start(command):
    """Milliseconds to the marker on the screen, resident kB there, libraries mapped."""
    began = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ["TERM"] = "xterm-256color"
        os.environ.pop("TMUX", None)
        os.execv(command, [command])
    seen = b""
    while marker not in seen:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            raise SystemExit(f"{command}: no main menu within 5 s")
        seen += os.read(fd, 65536)
    shown = (time.perf_counter() - began) * 1000
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    with open(f"/proc/{pid}/maps") as maps:
        libraries = len({line.split()[-1] for line in maps if ".so" in line.split()[-1]})
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
    return shown, rss, libraries

start(program), start(peer)
ours, theirs = [], []
for _ in range(rounds):
    ours.append(start(program))
    theirs.append(start(peer))

def row(name, values, unit):
    print(f"{name:<44} {statistics.median(values):9.1f} {min(values):9.1f} {max(values):9.1f}  {unit}")

print(f"A terminal that answers nothing: {rounds} rounds after a warm-up\n")
print(f"{'':<44} {'median':>9} {'min':>9} {'max':>9}")
row("tester: start to main menu", [o[0] for o in ours], "ms")
row("ncurses menu: start to menu", [t[0] for t in theirs], "ms")
row("  ratio", [o[0] / t[0] for o, t in zip(ours, theirs)], "x")
row("tester: resident memory at the main menu", [o[1] / 1024 for o in ours], "MB")
row("ncurses menu: resident memory", [t[1] / 1024 for t in theirs], "MB")
row("  ratio", [o[1] / t[1] for o, t in zip(ours, theirs)], "x")
row("tester: shared libraries mapped", [o[2] for o in ours], "")
row("ncurses menu: shared libraries mapped", [t[2] for t in theirs], "")
PY
