#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tester's start with a long session journal: the time from starting the
# program to its main menu (in a pseudo-terminal nobody answers on) and its
# resident memory there, in a data directory whose journal holds 32000
# closed sessions, against the same start with an empty journal, in turn,
# rounds after a warm-up. The long journal is started both as every start
# after the first finds it (its checkpoint there) and as the first start
# does (no checkpoint: the journal read in full). Figures are medians, the
# ratios the medians of each round's ratio, the memory the difference.
#
# Usage: bench/journal_start.sh [build directory]
#   The directory defaults to build-bench (a Release build, configured when
#   it does not exist yet). VESP_BENCH_ROUNDS sets the rounds (9),
#   VESP_BENCH_SESSIONS the sessions (32000), VESP_BENCH_TESTER another
#   tester program to start (an older build, say).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${VESP_BENCH_ROUNDS:-9}
sessions=${VESP_BENCH_SESSIONS:-32000}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESP_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target vsptest3 helpfiles >/dev/null
tester=${VESP_BENCH_TESTER:-$build/vsptest3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for dir in empty long; do
  mkdir "$work/$dir"
  printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/$dir/VSPSETUP.TBL"
  cp "$build/VESPRAN.HLP" "$build/VESPRAN.INX" "$work/$dir/"
done
: >"$work/empty/VTJOURNL.LOG"
python3 "$root/bench/journal_data.py" "$work/long/VTJOURNL.LOG" "$sessions"

python3 - "$rounds" "$work" "$tester" <<'PY'
import os, pty, select, signal, statistics, sys, time

rounds, work, program = int(sys.argv[1]), sys.argv[2], sys.argv[3]
marker = b"EXIT PROGRAM"

def start(directory, checkpoint=True):
    """Milliseconds to the main menu on the screen and resident kB there."""
    if not checkpoint and os.path.exists(f"{directory}/VTJOURNL.CHK"):
        os.remove(f"{directory}/VTJOURNL.CHK")
    began = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.environ["TERM"] = "xterm-256color"
        os.environ.pop("TMUX", None)
        os.execv(program, [program])
    seen = b""
    while marker not in seen:
        ready, _, _ = select.select([fd], [], [], 10)
        if not ready:
            raise SystemExit(f"{program}: no main menu within 10 s")
        seen += os.read(fd, 65536)
    shown = (time.perf_counter() - began) * 1000
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
    return shown, rss

empty, long, first = f"{work}/empty", f"{work}/long", []
start(empty), start(long, False), start(long)
rounds_empty, rounds_long = [], []
for _ in range(rounds):
    rounds_empty.append(start(empty))
    rounds_long.append(start(long))
    first.append(start(long, False))
    start(long)  # the checkpoint written again for the next round

def row(name, values, unit):
    print(f"{name:<52} {statistics.median(values):9.1f} {min(values):9.1f} {max(values):9.1f}  {unit}")

print(f"The tester's start to its main menu: {rounds} rounds after a warm-up, {os.cpu_count()} processors\n")
print(f"{'':<52} {'median':>9} {'min':>9} {'max':>9}")
row("empty journal", [e[0] for e in rounds_empty], "ms")
row("long journal, its checkpoint found", [l[0] for l in rounds_long], "ms")
row("long journal, read in full (no checkpoint)", [f[0] for f in first], "ms")
row("  ratio, checkpoint found x empty", [l[0] / e[0] for l, e in zip(rounds_long, rounds_empty)], "x")
row("  ratio, read in full x empty", [f[0] / e[0] for f, e in zip(first, rounds_empty)], "x")
row("empty journal: resident memory", [e[1] / 1024 for e in rounds_empty], "MB")
row("long journal, checkpoint found: resident memory", [l[1] / 1024 for l in rounds_long], "MB")
row("long journal, read in full: resident memory", [f[1] / 1024 for f in first], "MB")
row("  more, checkpoint found", [(l[1] - e[1]) / 1024 for l, e in zip(rounds_long, rounds_empty)], "MB")
row("  more, read in full", [(f[1] - e[1]) / 1024 for f, e in zip(first, rounds_empty)], "MB")
PY
