#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages, built from the sources as `make package` builds
# them (tools/package.sh), twice in two build directories, byte for byte
# the same: vespran (the tester, the installer, the window) and
# vespran-report (vspreport, vspstudy and vspsync, with cairo), their names, versions and
# dependencies (none of cairo's display libraries for vespran), their
# contents, its binaries
# built for /usr (no /usr/local in them), hardened and stripped of their
# .comment sections, lintian -I -E --pedantic showing no tag but the
# overridden ones, its manual pages clean under mandoc -T lint, its
# AppStream metainfo valid, and the programs run from a scratch root it
# was unpacked into; then that root moved elsewhere, where the tester still
# finds its help.
# Usage: deb_package.sh <source dir>
set -u
source_dir=$(cd "${1:?usage: deb_package.sh <source dir>}" && pwd)
for tool in cmake dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# Release builds of its own (the test build is sanitized), as make package
# does, in two directories: the packages must be the same bytes.
for dir in build again; do
  bash "$source_dir/tools/package.sh" "$source_dir" "$scratch/$dir" 4 >"$scratch/$dir.log" 2>&1 ||
    { tail -30 "$scratch/$dir.log"; fail "make package"; }
done

version=$(sed -nE 's/^project\(vespran .*VERSION ([0-9.]+)\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)
deb="$scratch/build/vespran_${version}_$arch.deb"
report_deb="$scratch/build/vespran-report_${version}_$arch.deb"
for package in "$deb" "$report_deb"; do
  [ -f "$package" ] || fail "no package $package"
  cmp "$package" "$scratch/again/$(basename "$package")" || fail "two builds of one commit gave different $(basename "$package")"
done

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = vespran ] || fail "package name is not vespran"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q 'libc6 (>= ' <<<"$depends" || fail "Depends has no versioned libc6 from dpkg-shlibdeps: $depends"
[ "$(dpkg-deb -f "$report_deb" Package)" = vespran-report ] || fail "the report's package is not vespran-report"
[ "$(dpkg-deb -f "$report_deb" Version)" = "$version" ] || fail "vespran-report's version is not $version"
report_depends=$(dpkg-deb -f "$report_deb" Depends)
grep -q 'libcairo2' <<<"$report_depends" || fail "vespran-report does not depend on cairo: $report_depends"
grep -q 'cairo\|libx11\|libsdl' <<<"$depends" && fail "vespran depends on display libraries: $depends"
grep -q 'vespran-report' <<<"$recommends" || fail "vespran does not recommend vespran-report: $recommends"

# Contents: everything under /usr, nothing from the build machine;
# vspreport's files in vespran-report only.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
report_contents=$(dpkg-deb -c "$report_deb" | awk '{print $NF}')
programs="vsptest3 vssetup3"
for path in ./usr/bin/vspreport ./usr/share/man/man1/vspreport.1.gz ./usr/share/bash-completion/completions/vspreport \
  ./usr/bin/vspsync ./usr/share/man/man1/vspsync.1.gz ./usr/share/bash-completion/completions/vspsync \
  ./usr/bin/vspstudy ./usr/share/man/man1/vspstudy.1.gz ./usr/share/bash-completion/completions/vspstudy \
  ./usr/share/doc/vespran-report/study-example.toml \
  ./usr/share/doc/vespran-report/vspreport.schema.json ./usr/share/doc/vespran-report/copyright \
  ./usr/share/doc/vespran-report/changelog.gz; do
  grep -qxF "$path" <<<"$report_contents" || fail "vespran-report lacks $path"
  grep -qxF "$path" <<<"$contents" && fail "vespran holds $path"
done
expected="./usr/share/vespran/VESPRAN.HLP ./usr/share/vespran/VESPRAN.INX
./usr/share/doc/vespran/VSPUSER3.DOC ./usr/share/doc/vespran/READ_ME.1ST
./usr/share/doc/vespran/copyright ./usr/share/doc/vespran/changelog.gz
./usr/share/applications/org.vespran.tester.desktop ./usr/share/metainfo/org.vespran.tester.metainfo.xml
./usr/share/icons/hicolor/scalable/apps/vespran.svg
./usr/share/icons/hicolor/16x16/apps/vespran.png ./usr/share/icons/hicolor/32x32/apps/vespran.png
./usr/share/icons/hicolor/48x48/apps/vespran.png ./usr/share/icons/hicolor/256x256/apps/vespran.png
./usr/share/lintian/overrides/vespran"
for program in $programs; do
  expected="$expected ./usr/bin/$program ./usr/share/man/man1/$program.1.gz ./usr/share/bash-completion/completions/$program"
done
# The window's fonts come from the build machine's console-data; without
# them the package recommends console-data instead.
if [ -f /usr/share/consolefonts/default8x16.psf.gz ] && [ -f /usr/share/consolefonts/default8x9.psf.gz ]; then
  expected="$expected ./usr/share/vespran/default8x16.psf.gz ./usr/share/vespran/default8x9.psf.gz"
  grep -q 'console-data' <<<"$depends $recommends" && fail "the fonts are shipped, yet console-data is asked for"
else
  grep -q 'console-data' <<<"$recommends" || fail "no fonts shipped and console-data not recommended: $recommends"
fi
for path in $expected; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
if ninja -C "$scratch/build" -t targets all | grep -q '^vespran-window:'; then
  grep -qE '^\./usr/lib/(.*/)?vespran/vespran-window\.so$' <<<"$contents" || fail "the package lacks the window module"
fi
outside=$(grep -v '^\./usr/' <<<"$contents
$report_contents" | grep -vx '\./' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
grep -q "$scratch\|/usr/local" <<<"$contents
$report_contents" && fail "build paths in the packages"

# Every tag lintian shows is one the package overrides (each override
# with its reason in a comment).
if command -v lintian >/dev/null; then
  lintian -I -E --pedantic --tag-display-limit 0 "$deb" "$report_deb" 2>&1 |
    grep -v 'running with root privileges' >"$scratch/lintian.log"
  cat "$scratch/lintian.log"
  [ -s "$scratch/lintian.log" ] && fail "lintian -I -E --pedantic shows tags"
  lintian -I -E --pedantic --show-overrides "$deb" 2>&1 | grep -q '^O: vespran: spelling-error-in-binary Begining' ||
    fail "the override of the DOS texts' spellings is not used"
else
  echo "SKIP (part): lintian is not installed"
fi

# Unpacked into a scratch root, the programs run from there.
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "the package does not unpack"
dpkg-deb -x "$report_deb" "$root" || fail "vespran-report does not unpack"
programs="$programs vspreport vspstudy vspsync"
bin="$root/usr/bin"

# Built for /usr, hardened (BIND_NOW, fortified functions), no .comment.
binaries=$(find "$bin" "$root/usr/lib" -type f \( -perm -u+x -o -name '*.so' \))
for file in $binaries; do
  grep -q /usr/local "$file" && fail "$(basename "$file") names /usr/local"
  readelf -S "$file" | grep -q '\.comment' && fail "$(basename "$file") keeps its .comment section"
  readelf -d "$file" | grep -q 'BIND_NOW\|FLAGS.*NOW' || fail "$(basename "$file") is not linked with -z now"
done
nm -D "$bin/vsptest3" | grep -q '__[a-z]*_chk' || fail "vsptest3 has no fortified function"

if command -v mandoc >/dev/null; then
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    lint=$(mandoc -T lint "$page" 2>&1)
    [ -z "$lint" ] || fail "mandoc -T lint: $lint"
  done
else
  echo "SKIP (part): mandoc is not installed"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/org.vespran.tester.metainfo.xml" ||
    fail "the AppStream metainfo is not valid"
else
  echo "SKIP (part): appstreamcli is not installed"
fi
[ "$("$bin/vsptest3" --version)" = "vsptest3 $version" ] || fail "vsptest3 --version is not 'vsptest3 $version'"
for program in $programs; do
  [ "$program" = vsptest3 ] && continue
  "$bin/$program" --help >"$scratch/help.txt" || fail "$program --help ends with an error"
  grep -q "$program" "$scratch/help.txt" || fail "$program --help does not name the program"
done

# SDL2 is a Depends when a program links it, else a Recommends when a
# module the programs load (the window's) does.
needs_sdl() { readelf -d "$1" 2>/dev/null | grep -q 'NEEDED.*libSDL2'; }
programs_need_sdl=no modules_need_sdl=no
for file in "$bin"/*; do needs_sdl "$file" && programs_need_sdl=yes; done
while IFS= read -r file; do needs_sdl "$file" && modules_need_sdl=yes; done < <(find "$root/usr/lib" -name '*.so' 2>/dev/null)
if [ "$programs_need_sdl" = yes ]; then
  grep -q 'libsdl2-2.0-0' <<<"$depends" || fail "the programs link SDL2 but Depends lacks it: $depends"
elif [ "$modules_need_sdl" = yes ]; then
  grep -q 'libsdl2-2.0-0' <<<"$depends" && fail "SDL2 is loaded at run time only, yet is in Depends: $depends"
  grep -q 'libsdl2-2.0-0' <<<"$recommends" || fail "SDL2 is loaded at run time but Recommends lacks it: $recommends"
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.vespran.tester.desktop" || fail "the desktop entry is not valid"
fi
# The desktop entry's command, with stand-ins for the two programs that
# note where they ran: the installer runs first in ~/Vespran and the tester
# follows once the settings are written; the next time the tester runs
# alone; when the installer ends without settings (Esc) the tester does
# not start.
desktop_exec() {
  # The value's own escapes (\\ for \) undone, what remains is shell quoting.
  sed -n "s/^Exec=//p" "$root/usr/share/applications/org.vespran.tester.desktop" | head -1 | sed 's/\\\\/\\/g'
}
stand_ins="$scratch/stand-ins"
mkdir -p "$stand_ins"
printf '#!/bin/sh\necho "vssetup3 $* in $PWD" >>"$LOG"\n[ -n "$WRITE" ] && : >VSPSETUP.TBL\nexit 0\n' >"$stand_ins/vssetup3"
printf '#!/bin/sh\necho "vsptest3 $* in $PWD" >>"$LOG"\n' >"$stand_ins/vsptest3"
chmod +x "$stand_ins"/*
run_desktop_entry() {
  HOME="$1" LOG="$1/log" WRITE="$2" PATH="$stand_ins:$PATH" COMMAND="$(desktop_exec)" sh -c 'eval "$COMMAND"'
}
home="$scratch/home"
mkdir -p "$home"
run_desktop_entry "$home" yes
run_desktop_entry "$home" yes
expected_log="vssetup3 --window in $home/Vespran
vsptest3 --window in $home/Vespran
vsptest3 --window in $home/Vespran"
[ "$(cat "$home/log")" = "$expected_log" ] || fail "the desktop entry ran: $(cat "$home/log")"
mkdir -p "$scratch/home2"
run_desktop_entry "$scratch/home2" ""
[ "$(cat "$scratch/home2/log")" = "vssetup3 --window in $scratch/home2/Vespran" ] ||
  fail "the tester started without settings: $(cat "$scratch/home2/log")"

command -v man >/dev/null && for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# Moved to another prefix, the tester still finds its help files: run it
# in a fresh directory (no help files of its own) in tmux and ask for help.
moved="$scratch/elsewhere/prefix"
mkdir -p "$(dirname "$moved")"
mv "$root/usr" "$moved"
build="$moved/bin"
. "$source_dir/tests/e2e/lib.bash"
trap 'cleanup; rm -rf "$scratch"' EXIT
require_programs vsptest3
write_setup
start_program "$moved/bin/vsptest3"
wait_for "EXIT PROGRAM|Cannot find HELP file" 10 || fail "the moved tester shows no main menu"
screen | grep -q "Cannot find HELP file" && fail "the moved tester does not find its help files"
keys F1
wait_for "THE MAIN MENU" 5 || fail "F1 shows no help in the moved installation"
keys Escape
sleep 0.3
exit_tester
[ ! -s "$work/VESPRAN.HLP" ] || fail "help files were copied into the working directory"

# The window opens from the moved installation too (on a private Xvfb
# server): the tester is still running when its time is up.
if command -v Xvfb >/dev/null; then
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 10 -u "$display_fd" display || fail "Xvfb did not start"
  (cd "$work" && DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 3 "$moved/bin/vsptest3" --window \
    >"$scratch/window.txt" 2>&1)
  window_status=$?
  kill "$xvfb"
  [ "$window_status" -eq 124 ] || fail "the moved tester's window did not stay open: $(cat "$scratch/window.txt")"
else
  echo "SKIP (part): Xvfb is not installed"
fi
echo "PASS"
