#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A program that draws no PC screen links no screen routine: none of the
# message area, key legend, work area or field editor, nor the text
# screen's cursor, printing and colours. Usage: links_no_screen.sh PROGRAM
# (names every screen routine it finds and fails).
set -euo pipefail
program=${1:?usage: links_no_screen.sh PROGRAM}
symbols=$(nm -C "$program")
found=$(grep -E '\b(ShowMessage|ShowKeyLegend|ClearWorkArea|WarnFileError|EditFields|pc::Locate|pc::Print|pc::Color)\(' \
  <<<"$symbols" || true)
if [[ -n $found ]]; then
  echo "$program links screen routines:"
  echo "$found"
  exit 1
fi
echo "$program links no screen routine"
