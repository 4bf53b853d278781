#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line conventions of every program in the build (every
# vs* executable): -h is --help, whose lines fit 80 columns; --version
# gives "name version"; --version takes no other argument, --help none but
# a subcommand it is about (whose help it then gives); every
# usage error is one line on standard error that starts with the program's
# name, with status 2 and nothing on standard output. Then --window
# without the SDL2 library (hidden in a mount namespace of its own) names
# the package to install.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: usage_errors.sh <cmake binary dir>}
[ -x "$build/vsptest3" ] || { echo "SKIP: $build/vsptest3 is not built"; exit 0; }
build=$(cd "$build" && pwd)
version=$(sed -nE 's/^project\(vespran .*VERSION ([0-9.]+)\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Runs the program with the arguments; sets code, and out and err (files).
run() {
  local program=$1
  shift
  (cd "$work" && HOME="$work" "$build/$program" "$@" >"$work/out" 2>"$work/err" </dev/null)
  code=$?
}

# A usage error: status 2, one line on stderr starting with "program: ".
expect_usage_error() {
  local program=$1
  shift
  run "$program" "$@"
  [ "$code" -eq 2 ] || fail "$program $*: status $code, not 2"
  [ ! -s "$work/out" ] || fail "$program $*: wrote to standard output: $(head -3 "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$program $*: not one line on standard error: $(cat "$work/err")"
  grep -q "^$program: " "$work/err" || fail "$program $*: the error does not start with '$program: ': $(cat "$work/err")"
}

programs=()
for file in "$build"/vs*; do
  [ -f "$file" ] && [ -x "$file" ] && [[ "$file" != *.so ]] && programs+=("$(basename "$file")")
done
[ ${#programs[@]} -ge 3 ] || fail "only ${programs[*]} in $build"

for program in "${programs[@]}"; do
  run "$program" --help
  [ "$code" -eq 0 ] || fail "$program --help: status $code"
  cp "$work/out" "$work/help"
  wide=$(awk 'length($0) > 80' "$work/help")
  [ -z "$wide" ] || fail "$program --help has lines wider than 80 columns: $wide"
  run "$program" -h
  [ "$code" -eq 0 ] || fail "$program -h: status $code"
  cmp -s "$work/out" "$work/help" || fail "$program -h is not --help"
  run "$program" --version
  [ "$code" -eq 0 ] && [ "$(cat "$work/out")" = "$program $version" ] ||
    fail "$program --version: status $code, '$(cat "$work/out")'"
  # --help after a subcommand is that subcommand's help.
  for subcommand in $(awk '/^Subcommands:/ {on = 1; next} on && NF == 0 {on = 0} on {print $1}' "$work/help"); do
    run "$program" "$subcommand" --help
    [ "$code" -eq 0 ] && grep -q "^Usage: $program $subcommand" "$work/out" ||
      fail "$program $subcommand --help: status $code, $(head -3 "$work/out")"
    [ -z "$(awk 'length($0) > 80' "$work/out")" ] || fail "$program $subcommand --help is wider than 80 columns"
  done
  for arguments in "--bogus" "-x" "--version extra" "--help extra" "extra --version" "-h --window"; do
    # shellcheck disable=SC2086
    expect_usage_error "$program" $arguments
  done
done
expect_usage_error vsptest3 --random=nonsense
expect_usage_error vspreport --format xml
expect_usage_error vspreport --test CL,ZZ
expect_usage_error vspreport one two

# The window without SDL2: the library file hidden behind an empty one.
library=$(readlink -f /usr/lib/*/libSDL2-2.0.so.0 2>/dev/null | head -1)
if [ -f "$build/vespran-window.so" ] && [ -n "$library" ] && unshare -m true 2>/dev/null; then
  unshare -m sh -c "mount --bind /dev/null '$library' && cd '$work' && DISPLAY=:0 '$build/vsptest3' --window" \
    >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] || fail "--window without SDL2: status $code, not 1"
  grep -q "^vsptest3: cannot open a window: .*install the package libsdl2-2.0-0" "$work/err" ||
    fail "--window without SDL2 does not name the package: $(cat "$work/err")"
else
  echo "SKIP (part): no window module, SDL2 library or mount namespace to hide it in"
fi

[ "$status" -eq 0 ] && echo "PASS: the usage of ${programs[*]}"
exit "$status"
