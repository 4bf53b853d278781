#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Bash completion: every program in the build (every vs* executable) has
# its file in packaging/completions, which completes every option its
# --help lists (and its subcommands with the options of theirs), and the
# values of the options that take a fixed set.
# Usage: completions.sh <cmake binary dir> <source dir>
set -u
build=${1:?usage: completions.sh <cmake binary dir> <source dir>}
source_dir=${2:?usage: completions.sh <cmake binary dir> <source dir>}
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The completions of the words (the last one the word being completed),
# one a line, as bash would offer them.
complete_words() {
  local program=$1
  shift
  bash --norc --noprofile -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$source_dir/packaging/completions/$program" "$program" "$@" 2>&1
}

# What the completion offers for $2... must be exactly the lines of $1.
expect_completion() {
  local expected=$1 program=$2
  shift 2
  local got
  got=$(complete_words "$program" "$@" | sort)
  [ "$got" = "$(sort <<<"$expected")" ] || fail "$program $*: offers '$(tr '\n' ' ' <<<"$got")', not '$(tr '\n' ' ' <<<"$expected")'"
}

# Every option the help of "$2 $3" lists is offered after "$1 $3 -".
check_options() {
  local program=$1 binary=$2 subcommand=$3 offered option
  # shellcheck disable=SC2086
  offered=$(complete_words "$program" $subcommand -)
  # shellcheck disable=SC2086
  for option in $("$binary" $subcommand --help | grep -oE '^ +(-[a-z], *|-[a-z],)?--?[a-z][a-z-]*=?' | tr ',' ' '); do
    grep -qxF -- "$option" <<<"$offered" ||
      fail "$program $subcommand: $option is not completed (offered: $(tr '\n' ' ' <<<"$offered"))"
  done
  # An option whose help shows its choices ("--format FORMAT:{text,csv}")
  # is completed with exactly those.
  local line choices
  # shellcheck disable=SC2086
  "$binary" $subcommand --help | grep -E '^ +--[a-z-]+ [A-Z]+:\{[^}]*\}' | while read -r line; do
    option=${line%% *}
    choices=$(sed -E 's/.*:\{([^}]*)\}.*/\1/' <<<"$line" | tr ',' '\n')
    # shellcheck disable=SC2086
    expect_completion "$choices" "$program" $subcommand "$option" ""
  done
}

checked=0
for binary in "$build"/vs*; do
  [ -f "$binary" ] && [ -x "$binary" ] && [[ "$binary" != *.so ]] || continue
  program=$(basename "$binary")
  [ -f "$source_dir/packaging/completions/$program" ] || { fail "$program has no completion file"; continue; }
  checked=$((checked + 1))
  check_options "$program" "$binary" ""
  # A program with subcommands: each is offered, with the options of its own --help.
  for subcommand in $("$binary" --help | awk '/^Subcommands:/ {on = 1; next} on && NF == 0 {on = 0} on {print $1}'); do
    complete_words "$program" "" | grep -qxF "$subcommand" || fail "$program: the subcommand $subcommand is not completed"
    check_options "$program" "$binary" "$subcommand"
  done
done
[ "$checked" -ge 3 ] || fail "only $checked programs checked"

expect_completion $'--random=classic\n--random=system\n--random=device:' vsptest3 --random=
expect_completion "--window" vsptest3 --w
expect_completion $'text\ncsv\njson\nhtml\npsych-ds' vspreport --format ""
expect_completion $'CL,PC' vspreport --test CL,P
expect_completion $'--trials\n--test\n--to\n--trust' vspreport --t
expect_completion $'init\npush' vspsync ""
expect_completion $'init\ncheck\nseal\nstatus\nlook' vspstudy ""
expect_completion $'--repo\n--quiet\n--help' vspsync push --
[ "$status" -eq 0 ] && echo "PASS: completion of every program's options"
exit "$status"
