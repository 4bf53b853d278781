#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Born-open publication with the real programs: two sites, each a tester in
# tmux making baseline runs in a data directory of its own, publish with
# vspsync to one remote, a bare repository on the file system for one and a
# git daemon on the loopback address for the other, both at the same time.
# Then: a second push changes nothing; a session still open is left for
# later; a trial file changed after its close is refused; an unreachable
# remote is retried; a clone holds both sites' files and report, and
# vspreport --verify finds a site's history rewritten by hand.
#   $1: the CMake binary directory.
set -u

build=${1:?usage: publication.sh <cmake binary dir>}
. "$(dirname "$0")/lib.bash"
require_programs vsptest3 vspsync vspreport
command -v git >/dev/null || { echo "SKIP: git is not installed"; exit 0; }

export HOME="$work/home" XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config"
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=e2e GIT_AUTHOR_EMAIL=e2e@example.org
export GIT_COMMITTER_NAME=e2e GIT_COMMITTER_EMAIL=e2e@example.org
mkdir -p "$HOME" "$work/a" "$work/b"
a=$work/a b=$work/b
setup='\r\n\r\n 11 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n'
printf "$setup" >"$a/VSPSETUP.TBL"
printf "$setup" >"$b/VSPSETUP.TBL"

# Site b's tester runs in a tmux session of its own, "b".
screen_b() { tmx capture-pane -p -t b 2>/dev/null; }
expect_b() {
  local tries=100
  until screen_b | grep -Eq -- "$1"; do
    tries=$((tries - 1))
    [[ $tries -gt 0 ]] || { echo "--- site b ---"; screen_b; fail "site b shows no '$1'"; }
    sleep 0.1
  done
}
# Site a's tester is the tmux session the shared script library drives, e2e.
for site in e2e b; do
  dir=$a
  [[ $site == b ]] && dir=$b
  tmx new-session -d -s "$site" -x 80 -y 25 "env TERM=xterm-256color sh -c 'cd \"$dir\" && \"$build/vsptest3\"; exec sleep 600'" ||
    fail "tmux could not start"
done

pass_help_question
expect_b "EXIT PROGRAM|Cannot find HELP file"
if screen_b | grep -q "Cannot find HELP file"; then
  tmx send-keys -t b Down; sleep 0.2; tmx send-keys -t b Enter
fi

# One baseline run at site a (target e2e) or b.
baseline() {
  local target=$1
  if [[ $target == e2e ]]; then expect "Main Menu"; else expect_b "Main Menu"; fi
  tmx send-keys -t "$target" V; sleep 0.2; tmx send-keys -t "$target" Enter; sleep 0.3
  if [[ $target == e2e ]]; then expect "Do you wish to proceed"; else expect_b "Do you wish to proceed"; fi
  tmx send-keys -t "$target" Y; sleep 0.2; tmx send-keys -t "$target" Enter
  if [[ $target == e2e ]]; then expect "BASE LINE"; else expect_b "BASE LINE"; fi
  tmx send-keys -t "$target" Space; sleep 0.3
  if [[ $target == e2e ]]; then expect "Main Menu"; else expect_b "Main Menu"; fi
}
for run in 1 2; do baseline e2e; baseline b; done

git init -q --bare --initial-branch=main "$work/remote.git"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_daemon() {
  git daemon --reuseaddr --listen=127.0.0.1 --port="$port" --base-path="$work" --export-all \
    --enable=receive-pack "$work/remote.git" >"$work/daemon.log" 2>&1 &
  daemon=$!
  for _ in $(seq 50); do
    git ls-remote "git://127.0.0.1:$port/remote.git" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "git daemon did not start: $(cat "$work/daemon.log")"
}
start_daemon
trap 'kill $daemon 2>/dev/null; cleanup' EXIT

"$build/vspsync" init "$work/remote.git" "$a" --site lab-a --repo "$work/pub-a" >"$work/init-a.txt" 2>&1 ||
  fail "init a: $(cat "$work/init-a.txt")"
"$build/vspsync" init "git://127.0.0.1:$port/remote.git" "$b" --site lab-b >"$work/init-b.txt" 2>&1 ||
  fail "init b: $(cat "$work/init-b.txt")"
"$build/vspsync" init "$work/remote.git" "$a" --site lab-a --repo "$work/pub-a" >/dev/null 2>&1 &&
  fail "a second init of the same repository was accepted"
"$build/vspsync" init "$work/remote.git" "$a" --site 'lab a' --repo "$work/other" >/dev/null 2>&1
[[ $? -eq 1 ]] || fail "a site name with a blank was not refused with status 1"

# Both sites at the same moment.
"$build/vspsync" push "$a" --repo "$work/pub-a" >"$work/push-a.txt" 2>&1 &
push_a=$!
"$build/vspsync" push "$b" >"$work/push-b.txt" 2>&1 || fail "push b: $(cat "$work/push-b.txt")"
wait $push_a || fail "push a: $(cat "$work/push-a.txt")"
[[ $(grep -c "^Published session" "$work/push-a.txt") -eq 2 ]] || fail "site a did not publish 2 sessions: $(cat "$work/push-a.txt")"
[[ $(grep -c "^Published session" "$work/push-b.txt") -eq 2 ]] || fail "site b did not publish 2 sessions: $(cat "$work/push-b.txt")"

git clone -q "$work/remote.git" "$work/clone" || fail "the remote cannot be cloned"
for site in lab-a lab-b; do
  dir=$work/clone/sites/$site
  [[ $(ls "$dir/data" | grep -c '^BL.*\.tbl$') -eq 2 ]] || fail "$site: not two baseline files: $(ls "$dir/data")"
  [[ -f "$dir/report/index.html" ]] || fail "$site: no regenerated report"
  [[ -f "$dir/psych-ds/dataset_description.json" ]] || fail "$site: no Psych-DS dataset"
  [[ $(wc -l <"$dir/data/VTJOURNL.LOG") -eq 5 ]] || fail "$site: the journal has not the station's key and its 4 entries"
done
cmp -s "$a/VTJOURNL.LOG" "$work/clone/sites/lab-a/data/VTJOURNL.LOG" || fail "site a's journal differs from the published one"
for f in "$b"/BL*.tbl; do
  cmp -s "$f" "$work/clone/sites/lab-b/data/$(basename "$f")" || fail "$(basename "$f") was not published as it is"
done
"$build/vspreport" --verify "$work/clone" >"$work/verify.txt" 2>&1 || fail "--verify of the clone: $(cat "$work/verify.txt")"
grep -q "lab-a" "$work/verify.txt" && grep -q "lab-b" "$work/verify.txt" || fail "--verify does not name both sites: $(cat "$work/verify.txt")"

# Nothing new: nothing changes.
head=$(git -C "$work/remote.git" rev-parse main)
"$build/vspsync" push "$a" --repo "$work/pub-a" >"$work/again.txt" 2>&1 || fail "second push: $(cat "$work/again.txt")"
grep -q "Nothing new to publish" "$work/again.txt" || fail "second push: $(cat "$work/again.txt")"
[[ $(git -C "$work/remote.git" rev-parse main) == "$head" ]] || fail "a push with nothing new changed the remote"

# A session still open at site a: a Clairvoyance set at its first card.
expect "Main Menu"
keys Enter
add_subject "OPEN SESSION" F 1 "Clairvoyance Test"
expect "PREPARE YOURSELF"
keys Enter
expect "Card +1( |\$)"
"$build/vspsync" push "$a" --repo "$work/pub-a" >"$work/open.txt" 2>&1 || fail "push with a session open: $(cat "$work/open.txt")"
grep -q "1 session is still open" "$work/open.txt" || fail "the open session is not named: $(cat "$work/open.txt")"
git -C "$work/clone" pull -q || fail "pull"
[[ ! -e "$work/clone/sites/lab-a/data/CL000003.001" ]] || fail "the open session's file was published"
for card in $(seq 1 25); do
  expect "Card +$card( |\$)"
  keys Enter
  expect "Press +Any +Key"
  keys Space
done
expect "Closing Notes:"
keys Enter
expect "Main Menu"
"$build/vspsync" push "$a" --repo "$work/pub-a" >"$work/closed.txt" 2>&1 || fail "push after the close: $(cat "$work/closed.txt")"
grep -q "Published session 3 (CL000003.001)" "$work/closed.txt" || fail "the closed session was not published: $(cat "$work/closed.txt")"

# A trial file changed after its close is not published.
baseline b
changed=$(ls -t "$b"/BL*.tbl | head -1)
printf ' ' >>"$changed"
"$build/vspsync" push "$b" >"$work/changed.txt" 2>&1 && fail "a changed file was published"
grep -q "$(basename "$changed"): differs from the SHA-256" "$work/changed.txt" || fail "changed file: $(cat "$work/changed.txt")"
truncate -s -1 "$changed"

# The remote unreachable: the push fails, and the next one publishes.
kill "$daemon"; wait "$daemon" 2>/dev/null
"$build/vspsync" push "$b" >"$work/down.txt" 2>&1 && fail "a push to a stopped daemon succeeded"
grep -q "could not be reached" "$work/down.txt" || fail "unreachable: $(cat "$work/down.txt")"
start_daemon
"$build/vspsync" push "$b" >"$work/up.txt" 2>&1 || fail "push after the daemon came back: $(cat "$work/up.txt")"
git -C "$work/clone" pull -q || fail "pull"
[[ -f "$work/clone/sites/lab-b/data/$(basename "$changed")" ]] || fail "the retried push did not publish"

# The tester publishing by itself after each session: with the remote
# down the failure is told once in the message area, and the next session
# publishes what is pending.
tmx respawn-pane -k -t b "env TERM=xterm-256color sh -c 'cd \"$b\" && \"$build/vsptest3\" --publish; exec sleep 600'"
kill "$daemon"; wait "$daemon" 2>/dev/null
baseline b
sleep 1
baseline b
expect_b "Publication failed: the remote could not be reached"
before=$(git -C "$work/remote.git" rev-parse main)
start_daemon
baseline b
for _ in $(seq 100); do
  [[ $(git -C "$work/remote.git" rev-parse main) != "$before" ]] && break
  sleep 0.1
done
git -C "$work/clone" pull -q || fail "pull"
published=$(ls "$work/clone/sites/lab-b/data" | grep -c '^BL.*\.tbl$')
[[ $published -eq $(ls "$b" | grep -c '^BL.*\.tbl$') ]] || fail "the tester's own pushes left sessions out: $published published"

# A Clairvoyance set at site b too; then the report of the clone: every
# site with its verdict, and the sites' Clairvoyance effect sizes pooled
# with random effects, checked against DerSimonian-Laird worked out here.
tmx send-keys -t b Enter; sleep 0.3
expect_b "ADD A NEW SUBJECT"
tmx send-keys -t b Enter
expect_b "Subject Information"
tmx send-keys -t b -l "SITE B SUBJECT"; tmx send-keys -t b Enter
expect_b "Enter subject's sex"
tmx send-keys -t b M Enter; sleep 0.3
for _ in 1 2 3; do tmx send-keys -t b Enter; sleep 0.3; done
tmx send-keys -t b -l 1; tmx send-keys -t b F3
expect_b "PREPARE YOURSELF"
tmx send-keys -t b Enter
for card in $(seq 1 25); do
  expect_b "Card +$card( |\$)"
  tmx send-keys -t b Enter
  expect_b "Press +Any +Key"
  tmx send-keys -t b Space
done
expect_b "Closing Notes:"
tmx send-keys -t b Enter
expect_b "Main Menu"
for _ in $(seq 100); do
  git -C "$work/remote.git" show main:sites/lab-b/data/VTSUBJCT.TBL >/dev/null 2>&1 &&
    git -C "$work/remote.git" ls-tree -r --name-only main | grep -q "sites/lab-b/data/CL" && break
  sleep 0.1
done
git -C "$work/clone" pull -q || fail "pull"
"$build/vspreport" "$work/clone" >"$work/sites.txt" 2>&1 || fail "report of the clone: $(cat "$work/sites.txt")"
grep -q "^Site lab-a: journal and files whole" "$work/sites.txt" && grep -q "^Site lab-b: journal and files whole" "$work/sites.txt" ||
  fail "the report does not name both sites whole: $(cat "$work/sites.txt")"
"$build/vspreport" --format csv "$work/clone" >"$work/sites.csv" 2>&1 || fail "csv of the clone"
head -1 "$work/sites.csv" | grep -q "^site," || fail "sessions.csv has no site column: $(head -1 "$work/sites.csv")"
"$build/vspreport" --format json "$work/clone" >"$work/sites.json" 2>&1 || fail "json of the clone"
python3 - "$work/sites.json" "$work/sites.csv" "$(dirname "$0")/../../doc/vspreport.schema.json" <<'PY' || fail "the sites' figures"
import csv, json, math, sys
import jsonschema
doc = json.load(open(sys.argv[1]))
schema = json.load(open(sys.argv[3]))
names = [s["site"] for s in doc["sites"]]
assert names == ["lab-a", "lab-b"], names
for s in doc["sites"]:
    jsonschema.validate(s["report"], schema)
rows = list(csv.DictReader(open(sys.argv[2], newline="")))
assert {r["site"] for r in rows} == {"lab-a", "lab-b"}, rows
# Each site's Clairvoyance cards and hits from its own trial lines (the
# sixth field is 25 cards, the fourth the set's deviation from 5 hits).
effects = []
for s in doc["sites"]:
    cl = [x for x in s["report"]["sessions"] if x["test"] == "CL"]
    n = sum(x["n"] for x in cl); hits = sum(x["hits"] for x in cl)
    z = (hits - n / 5) / math.sqrt(n * 0.2 * 0.8)
    effects.append((z / math.sqrt(n), 1 / math.sqrt(n)))
w = [1 / se ** 2 for _, se in effects]
fixed = sum(wi * e for wi, (e, _) in zip(w, effects)) / sum(w)
q = sum(wi * (e - fixed) ** 2 for wi, (e, _) in zip(w, effects))
c = sum(w) - sum(wi ** 2 for wi in w) / sum(w)
tau2 = max(0.0, (q - (len(effects) - 1)) / c)
ws = [1 / (se ** 2 + tau2) for _, se in effects]
random = sum(wi * e for wi, (e, _) in zip(ws, effects)) / sum(ws)
across = {a["test"]: a for a in doc["across_sites"]}
assert across["CL"]["sites"] == 2, across
assert abs(across["CL"]["random_es"] - random) < 1e-9, (across["CL"], random)
assert abs(across["CL"]["tau2"] - tau2) < 1e-9, (across["CL"], tau2)
PY
"$build/vspreport" --format html --out "$work/sites-html" "$work/clone" >/dev/null 2>&1 || fail "html of the clone"
for site in lab-a lab-b; do
  grep -q "href=\"sites/$site/index.html\"" "$work/sites-html/index.html" || fail "the index does not link $site"
  [[ -f "$work/sites-html/sites/$site/index.html" ]] || fail "no report of $site"
done
${PUBLICATION_KEEP_HTML:+cp -r "$work/sites-html" "$PUBLICATION_KEEP_HTML"}

# Site a's history rewritten by hand: vspsync refuses to build on it and
# --verify finds the changed file.
published=$(ls "$work/clone/sites/lab-a/data"/BL*.tbl | head -1)
printf ' ' >>"$published"
git -C "$work/clone" commit -qa --amend --no-edit && git -C "$work/clone" push -qf origin main 2>/dev/null || fail "force push"
"$build/vspreport" --verify "$work/clone" >"$work/verify2.txt" 2>&1 && fail "--verify passed a rewritten site"
grep -q "$(basename "$published")" "$work/verify2.txt" || fail "--verify: $(cat "$work/verify2.txt")"
baseline e2e
"$build/vspsync" push "$a" --repo "$work/pub-a" >"$work/rewritten.txt" 2>&1 && fail "a push built on a rewritten site"
grep -q "differs from what this site published" "$work/rewritten.txt" || fail "rewritten: $(cat "$work/rewritten.txt")"

echo "PASS: two sites published, pushed at once, checked and verified"
