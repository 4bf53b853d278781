#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the tester in its own working directory (run/ unless RUNDIR says
# otherwise). The first time, when that directory holds no setup file yet,
# the installer runs first; answering its first directory question with an
# empty line keeps the tables in that directory.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
rundir=${RUNDIR:-$root/run}
mkdir -p "$rundir"
cd "$rundir"
has_setup() { ls | grep -qix 'vspsetup.tbl'; }
if ! has_setup; then
  cp -n "$root/$build/VSPUSER3.DOC" "$root/$build/READ_ME.1ST" . 2>/dev/null || true
  "$root/$build/vssetup3"
  if ! has_setup; then
    echo "No setup file in $rundir: the tester starts where VSPSETUP.TBL is."
    exit 0
  fi
  if [ -t 0 ]; then
    read -r -p "Press Enter to start the tester. " _
  fi
fi
exec "$root/$build/vsptest3"
