#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A hardware generator on a COM port, read by a Windows program under wine
# as the tester reads one (--random=device:COM3): a pseudo-terminal made
# COM3 of the wine prefix is fed from Linux (feed_port.py, which also
# checks that the line is raw while it is read). The bytes come through
# untranslated; fair bytes pass the start-up test and the source then ends
# when the line is silent for a second; zero bytes fail the repetition
# count test; a port that is not there is refused when the source opens.
# Usage: com_port.sh <Windows build dir>
set -u
winbuild=$(cd "${1:?usage: com_port.sh <Windows build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.bash"
require_mingw_and_wine
probe="$winbuild/device_probe.exe"
[ -f "$probe" ] || fail "no $probe (the Windows build did not run)"
cd "$work" || fail "cd"
wine_run "$probe" >/dev/null 2>&1  # sets the prefix up

# Runs the probe under wine with COM3 fed: fed FEED PROBE-ARGS...
fed() {
  local feed=$1
  shift
  wine_server -p0
  HOME="$work/wine-home" WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all \
    python3 "$here/feed_port.py" "$work/wine-prefix" "$feed" /usr/lib/wine/wine64 "$probe" "$@"
  local status=$?
  wine_server -w
  return $status
}

# CR, LF, Ctrl-C, DEL, XON, XOFF, Ctrl-D, 0xFF and NUL as they were sent.
sent=0d0a037f111304ff0041
out=$(fed "hex:$sent" bytes COM3 10) || fail "reading COM3 failed: $out"
[ "$out" = "$(printf 'open\n%s' "$sent")" ] || fail "COM3 gave: $out"

# 2,500 fair bytes are the start-up test's 20,000 bits; the rest are drawn
# as flips until the line has been silent for a second.
out=$(fed random:4096 source COM3) || fail "the fair source failed: $out"
[ "$out" = "$(printf 'open\npassed\nthen: did not answer within a second')" ] || fail "the fair source gave: $out"

# 41 zero bits in a row fail the repetition count test.
out=$(fed zero:4096 source COM3)
[ "$out" = "$(printf 'open\nfailed: failed the repetition count test')" ] || fail "the zero source gave: $out"

out=$(wine_run "$probe" source COM7 2>/dev/null | tr -d '\r')
[[ "$out" == "failed: cannot open COM7 ("*")" ]] || fail "a missing port gave: $out"
echo "PASS"
