#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The host boundary, enforced: no module above the platform includes a
# host's own headers; it reaches the host through platform/host.h and the
# platform's other public headers. Usage: host_includes.sh SOURCE_DIR
# (the tree of modules, src/). Names every offending include and fails.
set -euo pipefail
src=${1:?usage: host_includes.sh SOURCE_DIR}
headers='unistd\.h|fcntl\.h|termios\.h|dirent\.h|dlfcn\.h|poll\.h|sys/[^>]+'
found=$(cd "$src" && grep -rnE --include='*.cpp' --include='*.h' \
  "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>" . |
  grep -v '^\./platform/' | sed 's|^\./||' || true)
if [[ -n $found ]]; then
  while IFS= read -r hit; do
    echo "$hit: a host header outside the platform (use platform/host.h)"
  done <<<"$found"
  exit 1
fi
echo "no module above the platform includes a host header"
