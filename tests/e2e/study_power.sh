#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The power of a protocol's plan as `vspstudy check` prints it, run as a
# researcher runs it: the example protocol (an SPRT with three looks), a
# psychokinesis study of missing at a rate given on the command line, a
# two-look SPRT whose real type I error is above its nominal alpha; each
# figure against an independent model (study_power_model.py); then the
# rate options' mistakes.
#   $1: the CMake binary directory (the program is $1/vspstudy).
set -u

build=${1:?usage: study_power.sh <cmake binary dir>}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/vspstudy" ] || { echo "SKIP: $build/vspstudy is not built"; exit 0; }
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/.home" XDG_CONFIG_HOME="$work/.config"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# A protocol of the given design and analysis lines.
protocol() {
  local file=$1 design=$2 analysis=$3
  printf '[study]\nid = "power"\ntitle = "Power"\nhypothesis = "Hits."\n[design]\n%s\nsubjects = "any"\nsource = "system"\n[analysis]\n%s\n' \
    "$design" "$analysis" >"$file"
}

# Runs check; its output in $work/out, its exit status returned.
check() {
  "$build/vspstudy" check "$@" >"$work/out" 2>&1
}

# The example protocol: Clairvoyance, 4 sets (100 cards) a session, the SPRT
# of 0.2 against p1 = 0.25 at 10, 20 and 30 sessions; the default 0.21.
"$build/vspstudy" init "$work/example.toml" >/dev/null || fail "init"
check "$work/example.toml" || fail "check of the example: $(cat "$work/out")"
grep -q "^$work/example.toml: study clairvoyance-2027 is sound" "$work/out" || fail "the finding is not first: $(cat "$work/out")"
grep -q "^Power of the plan (hitting, sprt, 100 cards a session, each as planned)$" "$work/out" ||
  fail "no power heading: $(cat "$work/out")"
grep -q "^  at a hit rate of 0.21 (--power-cards):$" "$work/out" || fail "the default rate is not named: $(cat "$work/out")"
grep -q "worked out exactly: the binomial walk" "$work/out" || fail "the method is not named: $(cat "$work/out")"
python3 "$here/study_power_model.py" "$work/out" sprt hitting 0.2 100 10,20,30 0.21 0.05 0.2 0.25 || fail "the example's figures"
# The single fixed look: ((1.6449 sqrt(0.16) + 0.8416 sqrt(0.21 x 0.79)) / 0.01)^2 = 10014.3.
grep -q "^    10015 cards by the normal approximation: 101 sessions, exact power 0\.8" "$work/out" ||
  fail "the single fixed look: $(grep -A1 'single fixed look' "$work/out")"

# The same at the SPRT's own p1, given with --power-cards.
check --power-cards 0.25 "$work/example.toml" || fail "check --power-cards 0.25: $(cat "$work/out")"
python3 "$here/study_power_model.py" "$work/out" sprt hitting 0.2 100 10,20,30 0.25 0.05 0.2 0.25 || fail "the example at 0.25"

# Psychokinesis, missing, a fixed look at 4 sessions of 2 trials of 51 flips;
# 0.53 from --power-flips is 0.47 on the missing side.
protocol "$work/kn.toml" 'test = "KN"
direction = "missing"
trials_per_session = 2
flips_per_trial = 51' 'rule = "fixed"
looks = [4]
max_sessions = 4
alpha = 0.05'
check --power-flips 0.53 "$work/kn.toml" || fail "check of the psychokinesis plan: $(cat "$work/out")"
grep -q "^  at a hit rate of 0.47 (0.53 of --power-flips on the missing side):$" "$work/out" ||
  fail "the mirrored rate: $(cat "$work/out")"
python3 "$here/study_power_model.py" "$work/out" fixed missing 0.5 102 4 0.47 0.05 || fail "the psychokinesis plan's figures"
grep -q "stop for chance" "$work/out" && fail "a fixed plan shows stops for chance: $(cat "$work/out")"

# Two looks of 25 cards, SPRT of 0.2 against 0.3 at alpha 0.05, beta 0.8:
# effect at 9 or more of 25, chance at 5 or fewer, then effect at 15 or more
# of 50; its type I error 0.0802 is above the nominal 0.05.
protocol "$work/wide.toml" 'test = "CL"
direction = "hitting"
trials_per_session = 1' 'rule = "sprt"
looks = [1, 2]
max_sessions = 2
alpha = 0.05
beta = 0.8
p1 = 0.3'
check "$work/wide.toml" || fail "check of the two-look plan: $(cat "$work/out")"
python3 "$here/study_power_model.py" "$work/out" sprt hitting 0.2 25 1,2 0.21 0.05 0.8 0.3 || fail "the two-look plan's figures"
grep -A4 "under chance (0.2), the plan's real type I error (nominal alpha 0.05):" "$work/out" |
  grep -Eq "^ +all +0\.080[12][0-9]* " || fail "the two-look plan's type I error: $(cat "$work/out")"

# The rates' mistakes: usage errors, nothing else printed.
for wrong in "--power-cards 0.2:must lie above chance (0.2)" "--power-cards 0.1:must lie above chance (0.2)" \
  "--power-cards 1:must lie between 0 and 1" "--power-cards 0:must lie between 0 and 1" \
  "--power-cards 1.5:must lie between 0 and 1" "--power-flips 0.5:must lie above chance (0.5)" \
  "--power-flips -0.2:must lie between 0 and 1" "--power-cards much:is no number" "--power-flips 0.6x:is no number"; do
  option=${wrong%%:*} message=${wrong#*:}
  # shellcheck disable=SC2086
  check $option "$work/example.toml"
  code=$?
  [ "$code" = 2 ] || fail "check $option: status $code, not 2"
  grep -qF -- "vspstudy: " "$work/out" && grep -qF -- "$message" "$work/out" ||
    fail "check $option: '$(cat "$work/out")' does not say '$message'"
  grep -q "Power of the plan" "$work/out" && fail "check $option printed the power"
done
# A faulty protocol gets its faults and no power.
printf '[study]\nid = "x"\n' >"$work/bad.toml"
check "$work/bad.toml" && fail "a faulty protocol passed"
grep -q "Power of the plan" "$work/out" && fail "a faulty protocol's power was printed"

# The help names the options and their defaults.
"$build/vspstudy" check --help >"$work/help" 2>&1
for text in "--power-cards RATE" "--power-flips RATE" "default 0.21" "default 0.501"; do
  grep -qF -- "$text" "$work/help" || fail "check --help does not show '$text'"
done
exit $status
