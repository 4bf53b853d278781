#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station locks between a Windows program under wine and a Linux
# process on one directory. Wine takes LockFileEx ranges as POSIX record
# locks on the file, so the two exclude each other: a whole-file lock on
# SESSION.TBL (Linux: the whole file; Windows: the range past the data)
# and a session's mark byte in VTJOURNL.LOG keep the other side out for
# the five seconds of its wait, and free again once released.
# Usage: station_lock.sh <Windows build dir>
set -u
winbuild=$(cd "${1:?usage: station_lock.sh <Windows build dir>}" && pwd)
. "$(dirname "$0")/lib.bash"
require_mingw_and_wine
[ -f "$winbuild/lock_probe.exe" ] || fail "no $winbuild/lock_probe.exe (the Windows build did not run)"
cd "$work" || fail "cd"
touch SESSION.TBL VTJOURNL.LOG
mark=$((1 << 40))

# An open-file-description lock as the Linux programs take it, held by a
# Python process until its input ends: lock FILE OFFSET LENGTH.
linux_lock() {
  python3 -c '
import fcntl, os, struct, sys
F_OFD_SETLK = 37
f = open(sys.argv[1], "r+b")
fcntl.fcntl(f, F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, int(sys.argv[2]), int(sys.argv[3]), 0))
print("held", flush=True)
sys.stdin.read()
' "$@"
}

probe() { wine_run "$winbuild/lock_probe.exe" "$@" | tr -d '\r'; }

# Linux holds; Windows waits its five seconds and is refused (error 70),
# and takes the lock once Linux has let go.
coproc holder { linux_lock SESSION.TBL 0 0; }
read -r answer <&"${holder[0]}"
[ "$answer" = held ] || fail "the Linux process could not take its lock"
[ "$(probe SESSION.TBL 0 0 5000)" = 70 ] || fail "Windows took the whole-file lock Linux holds"
exec {holder[1]}>&-
wait "$holder_PID"
[ "$(probe SESSION.TBL 0 0 0)" = 0 ] || fail "Windows could not take the whole-file lock once Linux let go"

# A session's mark: the same byte is refused, the next record's is free.
coproc holder { linux_lock VTJOURNL.LOG $((mark + 5)) 1; }
read -r answer <&"${holder[0]}"
[ "$answer" = held ] || fail "the Linux process could not take its mark"
[ "$(probe VTJOURNL.LOG $((mark + 5)) 1 0)" = 70 ] || fail "Windows took the mark Linux holds"
[ "$(probe VTJOURNL.LOG $((mark + 6)) 1 0)" = 0 ] || fail "Windows was refused another record's mark"
exec {holder[1]}>&-
wait "$holder_PID"

# Windows holds; Linux is refused meanwhile.
wine_run "$winbuild/lock_probe.exe" SESSION.TBL 0 0 0 4000 >"$work/held.txt" &
windows=$!
for _ in $(seq 100); do
  grep -q "^0" "$work/held.txt" 2>/dev/null && break
  sleep 0.1
done
grep -q "^0" "$work/held.txt" || fail "Windows could not take the whole-file lock"
python3 -c '
import fcntl, os, struct, sys
f = open("SESSION.TBL", "r+b")
try:
    fcntl.fcntl(f, 37, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
except OSError:
    sys.exit(0)
sys.exit(1)
' || fail "Linux took the whole-file lock while Windows held it"
wait "$windows"
echo "PASS"
