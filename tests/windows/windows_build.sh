#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the Windows programs, their unit tests and the archive with
# mingw-w64 into one tree, which the other Windows runs use; then checks
# that the programs need no DLL beyond Windows' own.
# Usage: windows_build.sh <source dir> <Windows build dir> <Linux build dir>
set -u
usage="usage: windows_build.sh <source dir> <Windows build dir> <Linux build dir>"
source_dir=$(cd "${1:?$usage}" && pwd)
winbuild=${2:?$usage}
linux_build=$(cd "${3:?$usage}" && pwd)
. "$(dirname "$0")/lib.bash"
require_mingw_and_wine

cmake --fresh -S "$source_dir" -B "$winbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVESP_BENCH=OFF -DVESP_WERROR=ON -DVESP_LINUX_BUILD="$linux_build" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the Windows tree could not be configured"; }
cmake --build "$winbuild" -j 4 >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "the Windows build failed"; }

# Windows' own DLLs only (GDI32 and WINMM for the window and its tones):
# the C runtime, the C++ runtime, libgcrypt and the threads are linked in.
system_dlls='^(KERNEL32|ADVAPI32|bcrypt|msvcrt|USER32|GDI32|WINMM|WS2_32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
for exe in "$winbuild"/*.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$dlls" ] || fail "$(basename "$exe") names no DLL at all"
  others=$(grep -Eiv "$system_dlls" <<<"$dlls")
  [ -z "$others" ] || fail "$(basename "$exe") needs DLLs beyond Windows' own: $others"
done
[ -f "$winbuild/vspreport.exe" ] || fail "no vspreport.exe"
echo "PASS"
