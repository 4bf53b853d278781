#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vspreport as a user runs it: over a data directory of 400 sessions in a
# real terminal (tmux, 80 x 25) the table comes up and the run ends with
# status 0; with stderr not a terminal nothing but warnings reach it (no
# progress bar); a usage error ends with 2, a missing directory with 1;
# csv and json land in --out and the data directory is left as it was.
# Usage: report_cli.sh <cmake binary dir>
set -u
build=${1:?usage: report_cli.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vspreport
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 0; }

data=$work/DATA
python3 "$(dirname "$0")/../../bench/report_data.py" "$data" 400 || fail "the data directory could not be made"
before=$(cd "$data" && ls -l --time-style=+%s && cat -- * | md5sum)

tmx new-session -d -s e2e -x 80 -y 25 \
  "env TERM=xterm-256color bash -o pipefail -c '\"$build/vspreport\" --test KN \"$data\" | tail -n 22; echo \"EXIT=\$?\"; exec sleep 600'" ||
  fail "tmux could not start"
wait_for "EXIT=0" 20 || fail "the report did not end with status 0"
wait_for "^Psychokinesis: 100 sessions with data of 50 subjects" 1 || fail "no overall line for the psychokinesis sessions"

"$build/vspreport" --format csv --trials --out "$work/out" "$data" >"$work/stdout" 2>"$work/stderr"
[ $? = 0 ] || fail "csv run failed: $(cat "$work/stderr")"
[ -s "$work/stderr" ] && fail "stderr got: $(cat "$work/stderr")"
[ "$(wc -l <"$work/out/sessions.csv")" = 401 ] || fail "sessions.csv has $(wc -l <"$work/out/sessions.csv") rows"
[ "$(wc -l <"$work/out/trials.csv")" = $((300 * 4 + 100 * 10 + 1)) ] || fail "trials.csv rows"

"$build/vspreport" --format json --out "$work/out" "$data" || fail "json run failed"
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert len(d["sessions"]) == 400' "$work/out/report.json" ||
  fail "report.json does not hold 400 sessions"

"$build/vspreport" --bogus "$data" 2>"$work/stderr"
[ $? = 2 ] || fail "an unknown option did not end with 2"
grep -q -- "--bogus" "$work/stderr" || fail "the usage error does not name the option"
"$build/vspreport" "$work/nothing" 2>"$work/stderr"
[ $? = 1 ] || fail "a missing directory did not end with 1"

after=$(cd "$data" && ls -l --time-style=+%s && cat -- * | md5sum)
[ "$before" = "$after" ] || fail "the data directory changed"
echo "PASS"
exit 0
