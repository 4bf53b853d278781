#!/usr/bin/env bash
# One Clairvoyance set of 25 cards, played by keys in the real program in a
# tmux pane: a new subject, one set, closing notes, exit. Then the record
# in VTRECORD.TBL and the trial data file are checked.
#   $1: the CMake binary directory (the program is $1/vsptest3).
set -u

build_dir=${1:-}
program="$build_dir/vsptest3"
if [[ -z "$build_dir" || ! -x "$program" ]]; then
  echo "SKIP: no vsptest3 in '${build_dir}'"
  exit 0
fi
if ! command -v tmux >/dev/null; then
  echo "FAIL: tmux is not installed"
  exit 1
fi

work=$(mktemp -d)
socket="vesp-e2e-$$"
session="clairvoyance"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- last screen ----"
  tmux -L "$socket" capture-pane -p -t "$session" 2>/dev/null
  exit 1
}

screen() { tmux -L "$socket" capture-pane -p -t "$session" 2>/dev/null; }
keys() { tmux -L "$socket" send-keys -t "$session" "$@"; }
text() { tmux -L "$socket" send-keys -t "$session" -l "$1"; }

# Waits until the screen matches the extended regular expression.
wait_for() {
  local pattern=$1 seconds=${2:-10}
  local deadline=$((SECONDS + seconds))
  while ((SECONDS <= deadline)); do
    if screen | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  fail "no '$pattern' on the screen within ${seconds}s"
}

printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n' >"$work/VSPSETUP.TBL"

tmux -L "$socket" new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work' && '$program'; echo \$? >'$work/exit-status'" || fail "tmux did not start"

wait_for "Main Menu|Cannot find HELP file"
if screen | grep -q "Cannot find HELP file"; then
  keys Y
  sleep 0.3
  keys Enter
fi
wait_for "Main Menu"
keys Enter                                   # Clairvoyance Test
wait_for "ADD A NEW SUBJECT"
keys Enter
wait_for "Clairvoyance Test Subject Information"
text "E2E TESTER"
keys Enter
wait_for "Enter subject's sex"
keys M Enter
wait_for "Enter subject's birthday"
keys Enter                                   # birthday
sleep 0.3
keys Enter                                   # test date
sleep 0.3
keys Enter                                   # time
sleep 0.3
text "1"                                     # number of trials
keys F3
wait_for "PREPARE YOURSELF"
keys Enter

for card in $(seq 1 25); do
  wait_for "Card +$card( |\$)"
  keys Enter                                 # the call: the card under the mark
  wait_for "Press +Any +Key"
  keys Space
done

wait_for "Closing Notes:"
screen | grep -Eq "Total Attempts: 25" || fail "the summary does not count 25 attempts"
text "e2e notes"
keys Enter
wait_for "Main Menu"
keys E
sleep 0.3
keys Enter
wait_for "Are you sure you wish to exit"
keys Y
sleep 0.3
keys Enter

deadline=$((SECONDS + 10))
while [[ ! -s "$work/exit-status" ]] && ((SECONDS <= deadline)); do sleep 0.1; done
[[ -s "$work/exit-status" ]] || fail "the program did not end"
[[ $(cat "$work/exit-status") == 0 ]] || fail "exit status $(cat "$work/exit-status")"

trial_file="$work/CL000001.001"
[[ -f "$trial_file" ]] || fail "no trial data file CL000001.001: $(ls "$work")"
[[ ! -e "$work/CR000001.001" ]] || fail "a raw-data file although RecordRawData is N"
line=$(cat "$trial_file")
[[ $(wc -l <"$trial_file") -eq 1 ]] || fail "trial data file has not one line: $line"
[[ "$line" =~ ^\ 1\ \ 1\ ([\ -])([0-9]+)\ ([\ -])([0-9]+)\ \ 5\ \ 25\ $'\r'$ ]] || fail "bad trial line '$line'"
deviation=${BASH_REMATCH[2]}
[[ ${BASH_REMATCH[1]} == "-" ]] && deviation=-$deviation
[[ "${BASH_REMATCH[1]}${BASH_REMATCH[2]}" == "${BASH_REMATCH[3]}${BASH_REMATCH[4]}" ]] ||
  fail "running total differs from the set's deviation: '$line'"
matches=$((deviation + 5))

record="$work/VTRECORD.TBL"
[[ $(stat -c %s "$record") -eq 202 ]] || fail "VTRECORD.TBL is not one 202-byte record"
field() { dd if="$record" bs=1 skip="$1" count="$2" status=none; }
int16() { od -An -t d2 -j "$1" -N 2 "$record" | tr -d ' '; }
[[ $(field 0 12) == "CL000001.001" ]] || fail "file name field '$(field 0 12)'"
[[ $(field 12 25) == "E2E TESTER               " ]] || fail "subject name field '$(field 12 25)'"
[[ $(field 37 6) == "000001" ]] || fail "session number field '$(field 37 6)'"
[[ $(int16 58) == 1 ]] || fail "number of trials $(int16 58)"
[[ $(int16 130) == "$matches" ]] || fail "correct calls $(int16 130), the trial line says $matches"
notes=$(field 132 70)
[[ "$notes" == "e2e notes$(printf '%61s' '')" ]] || fail "closing notes '$notes'"

echo "PASS: one Clairvoyance set, $matches matches"
