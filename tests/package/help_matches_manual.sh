#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Each program's --help and its manual page list the same options, and the
# page's environment section names what --help names.
# Usage: help_matches_manual.sh <cmake binary dir> <source dir>
set -u
build=${1:?usage: help_matches_manual.sh <cmake binary dir> <source dir>}
source_dir=${2:?usage: help_matches_manual.sh <cmake binary dir> <source dir>}
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The first long option named on each line.
first_long_option() { sed -nE 's/^[^-]*(-[a-zA-Z], *)?(--[a-z][a-z-]*).*/\2/p'; }
# Options in --help: the indented lines that start with an option.
# A program with subcommands lists theirs under each subcommand's --help.
help_options() {
  {
    "$1" --help
    for sub in $("$1" --help | awk '/^Subcommands:/{on=1; next} on && /^ +[a-z]/{print $1} on && /^$/{on=0}'); do
      "$1" "$sub" --help
    done
  } | grep -E '^ +-' | first_long_option | sort -u
}
# Options in the page: the tags (the line after each .TP) of the OPTIONS section.
page_options() {
  awk '/^\.SH /{section=$0; next} section==".SH OPTIONS" && prev==".TP" {print} {prev=$0}' "$1" |
    sed 's/\\-/-/g' | first_long_option | sort -u
}
# Variables the page's ENVIRONMENT section describes, leaving out those it
# says the program does not use.
page_environment() {
  awk '/^\.SH /{section=$0; next}
       section==".SH ENVIRONMENT" && tag != "" {if ($0 !~ /^Not used/) print tag; tag=""}
       section==".SH ENVIRONMENT" && prev==".TP" {tag=$0}
       {prev=$0}' "$1" |
    sed -E 's/^\.BR? +//; s/"//g; s/ *, */\n/g; s/ +/\n/g' | grep -E '^[A-Z_]+$' | sort -u
}

checked=0
for program in vsptest3 vssetup3 vspreport vspstudy vspsync; do
  binary="$build/$program"
  page="$source_dir/doc/man/$program.1"
  [ -x "$binary" ] || continue
  [ -f "$page" ] || { fail "$program has no manual page"; continue; }
  checked=$((checked + 1))
  from_help=$(help_options "$binary")
  from_page=$(page_options "$page")
  [ -n "$from_help" ] || fail "$program --help lists no options"
  if [ "$from_help" != "$from_page" ]; then
    fail "$program: --help and the manual page list different options"
    diff <(echo "$from_help") <(echo "$from_page") | sed 's/^</  --help:/; s/^>/  page:  /' | grep -v '^[0-9]'
  fi
  help_text=$("$binary" --help)
  synopsis=$(awk '/^\.SH /{section=$0; next} section==".SH SYNOPSIS" {print}' "$page" | sed 's/\\-/-/g')
  for option in $(grep -m1 '^Usage:' <<<"$help_text" | grep -oE -- '--[a-z][a-z-]*'); do
    grep -q -- "$option" <<<"$synopsis" || fail "$program: the usage line's $option is not in the page's synopsis"
  done
  for variable in $(page_environment "$page"); do
    if ! grep -q "$variable" <<<"$help_text"; then
      fail "$program --help does not name $variable, which its page describes"
    fi
  done
  for section in SYNOPSIS OPTIONS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "$program's page has no $section section"
  done
done
[ "$checked" -ge 2 ] || fail "fewer than two programs were checked"
[ "$status" -eq 0 ] && echo "PASS ($checked programs)"
exit "$status"
