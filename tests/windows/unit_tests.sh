#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's unit tests and the tester's and the installer's
# headless screen flows (tests/windows/CMakeLists.txt) run under wine; then
# the tester and the installer started as programs: --help answers, and
# without a console (input from /dev/null, output to a file) they end with
# status 1 and say why. Their runs in a console: console_under_wine.sh.
# Usage: unit_tests.sh <Windows build dir>
set -u
winbuild=$(cd "${1:?usage: unit_tests.sh <Windows build dir>}" && pwd)
. "$(dirname "$0")/lib.bash"
require_mingw_and_wine
for exe in test_windows test_windows_screens vsptest3 vssetup3; do
  [ -f "$winbuild/$exe.exe" ] || fail "no $winbuild/$exe.exe (the Windows build did not run)"
done

cd "$work" || fail "cd"
# The host's symbolic links the file layer meets (files_test.cpp).
links="$work/links"
mkdir -p "$links/DATA" "$links/OTHER"
printf precious >"$links/OTHER/victim"
printf inside >"$links/DATA/REAL.TBL"
ln -s "$links/OTHER/victim" "$links/DATA/VTRECORD.TBL"
ln -s ../OTHER/victim "$links/DATA/RELATIVE.TBL"
ln -s "$links/OTHER/missing" "$links/DATA/DANGLING.TBL"
ln -s REAL.TBL "$links/DATA/ALIAS.TBL"
export VESP_HOST_LINKS="Z:$links"
wine_run "$winbuild/test_windows.exe" --gtest_brief=1 || fail "the Windows unit tests failed under wine"
wine_run "$winbuild/test_windows_screens.exe" --gtest_brief=1 || fail "the Windows screen flows failed under wine"

for program in vsptest3 vssetup3; do
  wine_run "$winbuild/$program.exe" --help >"$work/help.txt" 2>&1 || fail "$program.exe --help failed"
  grep -q "^Usage: $program " "$work/help.txt" || fail "$program.exe --help gave: $(cat "$work/help.txt")"
  wine_run "$winbuild/$program.exe" >"$work/out.txt" 2>"$work/err.txt" </dev/null
  status=$?
  [ "$status" = 1 ] || fail "$program.exe without a console ended with $status"
  grep -q "^$program: no console to run in" "$work/err.txt" ||
    fail "$program.exe does not say why it ends: $(cat "$work/err.txt")"
done
echo "PASS"
