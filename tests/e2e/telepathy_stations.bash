# SPDX-License-Identifier: GPL-3.0-or-later
# Shared pieces of the two-station Telepathy runs: a sender's station and
# subject's stations in tmux sessions of their own, each in a directory of
# its own, with the messages each station received traced to a file.
# Source it after lib.bash.

sender_dir="$work/sender"
mkdir -p "$sender_dir"

on() { tmx capture-pane -p -t "$1" 2>/dev/null; }
shows() { on "$1" | grep -Eq -- "$2"; }
# Waits until session $1 shows the pattern, at most $3 seconds (default 10).
await() {
  local tries=$((${3:-10} * 10))
  until shows "$1" "$2"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "FAIL: $1 does not show '$2'"
      echo "--- $1 ---"
      on "$1"
      exit 1
    fi
    sleep 0.1
  done
}
press() {
  local target=$1
  shift
  tmx send-keys -t "$target" "$@"
  sleep 0.2
}
type_in() { tmx send-keys -t "$1" -l "$2"; }

station_command() {
  local dir=$1 trace=$2
  shift 2
  echo "env TERM=xterm-256color VESP_LINK_TRACE='$trace' sh -c 'cd \"$dir\" && \"$build/vsptest3\" $*; echo \"EXIT=\$?\"; exec sleep 600'"
}

# The sender's station on a port the host picks; sets $port.
start_sender() {
  tmx new-session -d -s snd -x 80 -y 25 "$(station_command "$sender_dir" "$sender_dir/received.hex" --sender 127.0.0.1:0)" ||
    fail "tmux could not start the sender"
  await snd "Listening on port [0-9]+"
  port=$(on snd | grep -o "Listening on port [0-9]*" | grep -o "[0-9]*$")
}
pairing_code() { on snd | grep -oE "[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}"; }

# A subject's station in session $1 working in directory $2, paired with
# the sender, with raw data recorded.
start_subject() {
  local name=$1 dir=$2
  mkdir -p "$dir"
  printf '\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n' >"$dir/VSPSETUP.TBL"
  tmx new-session -d -s "$name" -x 80 -y 25 \
    "$(station_command "$dir" "$dir/received.hex" --sender-at "127.0.0.1:$port" --send-seconds=1)" ||
    fail "tmux could not start $name"
  await "$name" "EXIT PROGRAM|Cannot find HELP file"
  if shows "$name" "Cannot find HELP file"; then
    press "$name" Down
    press "$name" Enter
  fi
  await "$name" "EXIT PROGRAM"
}

# From the main menu to the pairing code's window: Telepathy, a new
# subject with this many sets, the reminder.
to_pairing() {
  local name=$1 sets=$2
  press "$name" T
  press "$name" Enter
  await "$name" "ADD A NEW SUBJECT"
  press "$name" Enter
  await "$name" "Telepathy Test Subject Information"
  type_in "$name" "TWO STATIONS"
  press "$name" Enter
  await "$name" "Enter subject's sex"
  press "$name" M Enter
  await "$name" "Enter subject's birthday"
  for field in birthday date time; do press "$name" Enter; sleep 0.2; done
  type_in "$name" "$sets"
  press "$name" F3
  await "$name" "Press Any Key when you ready"
  press "$name" Space
  await "$name" "Enter the pairing code"
}

# Plays one card at the subject's station: waits for its number and for the
# sending to end, then calls the card under the mark.
play_card() {
  local name=$1 card=$2
  await "$name" "Card +$card( |\$)" 15
  await "$name" "Card +$card( |\$)" 15
  local tries=150
  while shows "$name" "SENDING|SELECTING"; do
    tries=$((tries - 1)); [ "$tries" -gt 0 ] || fail "card $card is never sent"; sleep 0.1
  done
  press "$name" Enter
  await "$name" "Press +Any +Key" 10
  press "$name" Space
}

# The bytes of a message as the link's layout gives them (hex): a kind
# letter, then 4-byte big-endian numbers.
number_hex() { printf '%08x' "$1"; }
message_hex() {
  local kind=$1
  shift
  printf '%02x' "'$kind"
  local n
  for n in "$@"; do number_hex "$n"; done
  echo
}
# The card symbols in the order the link numbers them.
symbol_of() {
  case $1 in
    Cross) echo 1 ;; Square) echo 2 ;; Lines) echo 3 ;; Star) echo 4 ;; Circle) echo 5 ;;
  esac
}
