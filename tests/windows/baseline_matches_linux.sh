#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A baseline run chosen from the tester's main menu, with raw data and the
# journal, on the headless PC with the clock standing at 05-03-1990
# 12:00:00 but for the program's own pauses (baseline_files): once from the
# Linux build, once from the Windows build under wine. Every file written
# (trial data, raw data, record, session table) is the Linux build's byte
# for byte, and so is the journal but for each station's own: its key and
# signatures, its host name and process id, and the wall-clock times of
# the entries (same_journal.py).
# Usage: baseline_matches_linux.sh <Linux build dir> <Windows build dir>
set -u
usage="usage: baseline_matches_linux.sh <Linux build dir> <Windows build dir>"
build=$(cd "${1:?$usage}" && pwd)
winbuild=$(cd "${2:?$usage}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.bash"
require_mingw_and_wine
[ -x "$build/tests/baseline_files" ] || fail "no $build/tests/baseline_files"
[ -f "$winbuild/baseline_files.exe" ] || fail "no $winbuild/baseline_files.exe (the Windows build did not run)"

mkdir -p "$work/linux" "$work/windows"
XDG_CONFIG_HOME="$work/linux-station" "$build/tests/baseline_files" "$work/linux" ||
  fail "the Linux baseline run failed"
# The Windows station's key goes to %APPDATA%, in the run's own prefix.
(cd "$work" && wine_run "$winbuild/baseline_files.exe" windows) || fail "the Windows baseline run failed"

linux_files=$(cd "$work/linux" && ls)
windows_files=$(cd "$work/windows" && ls)
[ "$linux_files" = "$windows_files" ] || fail "the files differ: $(echo $linux_files) against $(echo $windows_files)"
for f in BL000001.tbl BR000001.tbl VTRECORD.TBL SESSION.TBL VTJOURNL.LOG; do
  [ -s "$work/linux/$f" ] || fail "the baseline run wrote no $f"
done
for f in $linux_files; do
  [ "$f" = VTJOURNL.LOG ] && continue
  cmp "$work/linux/$f" "$work/windows/$f" || fail "$f differs"
  echo "$f: $(wc -c <"$work/linux/$f") bytes alike"
done
python3 "$here/same_journal.py" "$work/linux/VTJOURNL.LOG" "$work/windows/VTJOURNL.LOG" || fail "the journals differ"
echo "PASS"
