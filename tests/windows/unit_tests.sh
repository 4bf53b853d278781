#!/usr/bin/env bash
# The unit tests of the Windows build (tests/windows/CMakeLists.txt) run
# under wine.
# Usage: unit_tests.sh <Windows build dir>
set -u
winbuild=$(cd "${1:?usage: unit_tests.sh <Windows build dir>}" && pwd)
. "$(dirname "$0")/lib.bash"
require_mingw_and_wine
[ -f "$winbuild/test_windows.exe" ] || fail "no $winbuild/test_windows.exe (the Windows build did not run)"

cd "$work" && wine_run "$winbuild/test_windows.exe" --gtest_brief=1 || fail "the Windows unit tests failed under wine"
echo "PASS"
