#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows archive: its entries listed against what it must hold (and
# nothing else), then unpacked into a fresh folder and the program started
# from there under wine: --version, --help, a report written from the
# unpacked folder, and vspstudy's example protocol written and checked;
# the tester's and the installer's --version; each program's icon and
# version resource.
# Usage: zip_package.sh <source dir> <Windows build dir> <Linux build dir>
set -u
usage="usage: zip_package.sh <source dir> <Windows build dir> <Linux build dir>"
source_dir=$(cd "${1:?$usage}" && pwd)
winbuild=$(cd "${2:?$usage}" && pwd)
linux_build=$(cd "${3:?$usage}" && pwd)
. "$(dirname "$0")/lib.bash"
require_mingw_and_wine

version=$(sed -nE 's/^project\(vespran .*VERSION ([0-9.]+)\).*/\1/p' "$source_dir/CMakeLists.txt")
name="vespran-$version-windows-x64"
zip="$winbuild/$name.zip"
[ -f "$zip" ] || fail "no $zip (the Windows build did not run)"

expected="$name/
$name/LICENSE
$name/README-WINDOWS.txt
$name/READ_ME.1ST
$name/VESPRAN.HLP
$name/VESPRAN.INX
$name/VSPUSER3.DOC
$name/copyright
$name/default8x16.psf
$name/default8x9.psf
$name/fonts-licence.txt
$name/licences/
$name/licences/console-data.txt
$name/licences/gcc-mingw-w64-base.txt
$name/licences/libgcrypt-mingw-w64-dev.txt
$name/licences/libgpg-error-mingw-w64-dev.txt
$name/licences/mingw-w64-common.txt
$name/vspreport.exe
$name/vspreport.schema.json
$name/vspreport.txt
$name/vspstudy.exe
$name/vspstudy.txt
$name/vsptest3.exe
$name/vsptest3.txt
$name/vssetup3.exe
$name/vssetup3.txt"
listed=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip") ||
  fail "the archive cannot be read as a zip"
[ "$listed" = "$expected" ] || fail "the archive holds: $(diff <(echo "$expected") <(echo "$listed"))"

mkdir "$work/unpacked" && python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked" ||
  fail "the archive cannot be unpacked"
program="$work/unpacked/$name/vspreport.exe"
cmp -s "$program" "$winbuild/vspreport.exe" || fail "the archive's vspreport.exe is not the one built"
grep -q "vspsync, the publication to git, stays Linux-only" "$work/unpacked/$name/README-WINDOWS.txt" || fail "the readme does not say vspsync stays on Linux"
manual="$work/unpacked/$name/vspreport.txt"
grep -q "^NAME" "$manual" && grep -q -- "--png" "$manual" || fail "vspreport.txt is not the manual page as text"
grep -q $'\b' "$manual" && fail "vspreport.txt holds the overstrikes of a terminal's bold"
# The window's fonts: console-data's, unpacked; their licence, GPL-2+, in full.
for font in default8x16 default8x9; do
  cmp -s <(gzip -dc "/usr/share/consolefonts/$font.psf.gz") "$work/unpacked/$name/$font.psf" ||
    fail "$font.psf is not console-data's font unpacked"
done
licence="$work/unpacked/$name/fonts-licence.txt"
grep -q "version 2, or (at your option) any later version" "$licence" && grep -q "^ *GNU GENERAL PUBLIC LICENSE" "$licence" &&
  grep -q "^ *Version 2, June 1991" "$licence" || fail "fonts-licence.txt does not hold the fonts' licence in full"

# Each program carries the icon at the sizes Windows shows and a version
# resource that names it, its version and its licence.
for exe in vspreport vspstudy vsptest3 vssetup3; do
  file="$work/unpacked/$name/$exe.exe"
  sizes=$(wrestool -x --type=14 "$file" >"$work/$exe.ico" && icotool -l "$work/$exe.ico" | grep -o -- '--width=[0-9]*' | tr '\n' ' ')
  [ "$sizes" = "--width=16 --width=32 --width=48 --width=256 " ] || fail "$exe.exe: its icon holds $sizes"
  # A string's key is followed by NULs to a four-byte boundary, then its value.
  description=$(sed -n "s/^$exe \\\\- \(.\)/\u\1/p" "$source_dir/doc/man/$exe.1")
  wrestool -x --raw --type=16 "$file" | python3 -c '
import re, sys
text = sys.stdin.buffer.read().decode("utf-16-le", "replace")
for key, value in zip(sys.argv[1::2], sys.argv[2::2]):
    if not re.search(key + "\0+" + re.escape(value) + "\0", text):
        sys.exit(f"no {key} {value!r}")' FileVersion "$version" ProductVersion "$version" OriginalFilename "$exe.exe" \
    ProductName "Vespran Tester" LegalCopyright GPL-3.0-or-later FileDescription "$description" >"$work/err.txt" 2>&1 ||
    fail "$exe.exe: its version resource has $(cat "$work/err.txt")"
done

cd "$work" || fail "cd"
out=$(wine_run "$program" --version | tr -d "\r"; exit "${PIPESTATUS[0]}") || fail "vspreport.exe --version failed from the unpacked archive"
[ "$out" = "vspreport $version" ] || fail "--version says '$out'"
wine_run "$program" --help >"$work/help.txt" || fail "vspreport.exe --help failed"
grep -q -- "--format" "$work/help.txt" || fail "--help does not list --format"
for other in vsptest3 vssetup3; do
  out=$(wine_run "$work/unpacked/$name/$other.exe" --version | tr -d "\r"; exit "${PIPESTATUS[0]}") ||
    fail "$other.exe --version failed from the unpacked archive"
  [ "$out" = "$other $version" ] || fail "$other.exe --version says '$out'"
done

python3 "$source_dir/bench/report_data.py" "$work/DATA" 8 >/dev/null || fail "the data could not be made"
wine_run "$program" --format csv --out OUT DATA >"$work/out.txt" 2>"$work/err.txt" ||
  fail "the report failed from the unpacked archive: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/OUT/sessions.csv")" = 9 ] || fail "sessions.csv has not a header and 8 sessions"
# vspstudy's example protocol is the Linux build's, and passes its check.
study="$work/unpacked/$name/vspstudy.exe"
wine_run "$study" init windows.toml >/dev/null 2>"$work/err.txt" || fail "vspstudy.exe init failed: $(cat "$work/err.txt")"
wine_run "$study" check windows.toml >/dev/null 2>"$work/err.txt" ||
  fail "vspstudy.exe check refused its own example: $(cat "$work/err.txt")"
if [ -x "$linux_build/vspstudy" ]; then
  "$linux_build/vspstudy" init linux.toml >/dev/null || fail "the Linux vspstudy init failed"
  cmp -s linux.toml windows.toml || fail "the example protocols differ: $(diff linux.toml windows.toml | head -5)"
fi
echo "PASS"
