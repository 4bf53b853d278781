#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The host-boundary probe on a copy of the source tree with deliberate
# wrong includes: it must fail, naming each of them, and none of the
# platform's own includes. Usage: host_includes_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: host_includes_test.sh SOURCE_DIR}
probe="$(dirname "$0")/host_includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -r "$src/." "$tree"

# Each case: a file of the tree, the include put at its top, whether the probe must name it.
cases=(
  "journal/journal.cpp|#include <unistd.h>|named"
  "random/random.h|#  include <sys/random.h>|named"
  "report/directory.cpp|  #include <dirent.h>|named"
  "vsptest3/main.cpp|#include<dlfcn.h>|named"
  "datafiles/datafiles.h|#include <termios.h>|named"
  "dialogs/menu.cpp|#include <fcntl.h>|named"
  "platform/files.cpp|#include <sys/file.h>|allowed"
  "subjects/setup.cpp|#include <cstdio>|allowed"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include _ <<<"$c"
  { echo "$include"; cat "$tree/$file"; } >"$tree/$file.new"
  mv "$tree/$file.new" "$tree/$file"
done

status=0
output=$(bash "$probe" "$tree") || status=$?
echo "$output"
if [[ $status -ne 1 ]]; then
  echo "FAIL: the probe exited $status on wrong includes, not 1"
  exit 1
fi
for c in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$c"
  if [[ $expected == named ]] && ! grep -qF "$file:1:$include" <<<"$output"; then
    echo "FAIL: $file's $include not named"
    exit 1
  fi
  if [[ $expected == allowed ]] && grep -qF "$file:" <<<"$output"; then
    echo "FAIL: $file named, but its include is allowed"
    exit 1
  fi
done
# Only the deliberate includes: the real tree passes.
wrong=$(printf '%s\n' "${cases[@]}" | grep -c '|named$')
if [[ $(grep -c 'a host header outside the platform' <<<"$output") -ne $wrong ]]; then
  echo "FAIL: the probe named more than the $wrong wrong includes"
  exit 1
fi
echo "the probe names every wrong include and no allowed one"
