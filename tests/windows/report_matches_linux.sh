#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vspreport.exe under wine against the Linux vspreport on the same data:
# a directory the Linux tester recorded in tmux (a new subject's
# Clairvoyance set with its raw data and the journal), and the report
# bench's directory of 60 sessions. The text report, the journal's check
# and every file written are the Linux build's byte for byte, but for the
# JSON's creation time and the last digit or two of numbers with a
# fraction in CSV and JSON, which the two C runtimes' pow rounds apart
# (same_figures.py holds those to a relative 1e-12). The HTML report
# writes its plots as SVG, and --png is a usage error.
# Usage: report_matches_linux.sh <Linux build dir> <Windows build dir>
set -u
build=${1:?usage: report_matches_linux.sh <Linux build dir> <Windows build dir>}
winbuild=$(cd "${2:?usage: report_matches_linux.sh <Linux build dir> <Windows build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.bash"
. "$here/lib.bash"
require_programs vsptest3 vspreport
require_mingw_and_wine
[ -f "$winbuild/vspreport.exe" ] || fail "no $winbuild/vspreport.exe (the Windows build did not run)"

# The Linux tester records the sessions, raw data included.
printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$work/VSPSETUP.TBL"
start_program "$build/vsptest3"
pass_help_question
expect "Main Menu"
keys Enter # Clairvoyance Test
add_subject "WINE CHECK" F 1 "Clairvoyance Test"
play_card_set
text "recorded on Linux"
keys Enter
expect "Main Menu"
exit_tester
for f in VTRECORD.TBL VTJOURNL.LOG CL000001.001 CR000001.001; do
  [ -s "$work/$f" ] || fail "the tester wrote no $f: $(ls "$work")"
done

tester_data="$work/TESTER"
mkdir "$tester_data" && cp "$work"/*.TBL "$work"/*.LOG "$work"/C?00000* "$tester_data/" || fail "copying the data"
bench_data="$work/BENCH"
python3 "$here/../../bench/report_data.py" "$bench_data" 60 >/dev/null || fail "the bench data could not be made"

# One run of both builds with the same arguments; stdout, stderr and
# status compared, and every file written, the JSON's creation time aside.
same_report() {
  local name=$1
  shift
  rm -rf "$work/linux" "$work/windows"
  mkdir -p "$work/linux" "$work/windows"
  "$build/vspreport" "$@" --out "$work/linux" >"$work/linux.out" 2>"$work/linux.err"
  local linux_status=$?
  (cd "$work" && wine_run "$winbuild/vspreport.exe" "$@" --out windows >"$work/windows.out" 2>"$work/windows.err")
  local windows_status=$?
  [ "$linux_status" = "$windows_status" ] ||
    fail "$name: status $windows_status under wine, $linux_status on Linux: $(cat "$work/windows.err")"
  # What goes to the console ends its lines in CR LF on Windows.
  local stream
  for stream in out err; do
    grep -q $'[^\r]$' "$work/windows.$stream" && fail "$name: std$stream has a line not ended in CR LF"
    tr -d '\r' <"$work/windows.$stream" >"$work/windows.$stream.lf"
    cmp -s "$work/linux.$stream" "$work/windows.$stream.lf" ||
      fail "$name: std$stream differs: $(diff "$work/linux.$stream" "$work/windows.$stream.lf" | head)"
  done
  local files
  files=$(cd "$work/linux" && find . -type f | sort)
  [ "$files" = "$(cd "$work/windows" && find . -type f | sort)" ] || fail "$name: not the same files written"
  local f
  for f in $files; do
    if cmp -s "$work/linux/$f" "$work/windows/$f"; then
      continue
    fi
    [[ $f == *.json || $f == *.csv ]] || fail "$name: $f differs: $(diff "$work/linux/$f" "$work/windows/$f" | head -6)"
    python3 "$here/same_figures.py" "$work/linux/$f" "$work/windows/$f" >"$work/figures.txt" ||
      fail "$name: $f differs: $(cat "$work/figures.txt")"
    echo "$name: $f: $(cat "$work/figures.txt")"
  done
  echo "checked: $name ($(wc -w <<<"$files") files)"
}

# Relative names under wine: its Z: drive is the Linux root, but the data
# are given as the Linux build gets them, from the same directory.
cd "$work" || fail "cd"
same_report "tester csv" --format csv --trials --raw TESTER
grep -q "WINE CHECK" "$work/windows/sessions.csv" || fail "the tester's session is not in sessions.csv"
same_report "tester json" --format json --trials --raw TESTER
same_report "tester text" TESTER
same_report "tester verify" --verify TESTER
same_report "bench csv" --format csv --trials BENCH
same_report "bench json" --format json --trials BENCH

# The HTML report writes its plots as SVG; PNG plots need cairo.
(cd "$work" && wine_run "$winbuild/vspreport.exe" --format html --out html TESTER >/dev/null 2>"$work/html.err") ||
  fail "the HTML report failed under wine: $(cat "$work/html.err")"
ls "$work"/html/sessions/*.svg >/dev/null 2>&1 || fail "the HTML report has no SVG plot: $(ls -R "$work/html" | head)"
(cd "$work" && wine_run "$winbuild/vspreport.exe" --format html --png --out png TESTER >/dev/null 2>"$work/png.err")
[ $? = 2 ] || fail "--png was not a usage error in the Windows build"
grep -q "cairo" "$work/png.err" || fail "the --png error does not say why: $(cat "$work/png.err")"
echo "PASS"
exit 0
