// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_caps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace pc::term {

namespace {

constexpr char kEsc = '\x1b';

// Terminals known to show 24-bit colour whatever COLORTERM says, by the
// name they put in TERM or TERM_PROGRAM.
struct TrueColorTerminal {
  const char* name;
  bool inTermProgram;
};
constexpr std::array<TrueColorTerminal, 9> kTrueColorTerminals = {{
    {"xterm-kitty", false},
    {"alacritty", false},
    {"foot", false},
    {"wezterm", false},
    {"contour", false},
    {"xterm-ghostty", false},
    {"iTerm.app", true},
    {"WezTerm", true},
    {"vscode", true},
}};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Hex text ("524742") to bytes ("RGB"); stops at the first odd character.
std::string FromHex(std::string_view hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The numbers of a parameter string "62;4;22".
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers{0};
  for (char c : params) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 100000);
    }
  }
  return numbers;
}

// Length of the sequence at the start of s (which begins with ESC), 0 when
// it has not fully arrived.
std::size_t SequenceLength(std::string_view s) {
  if (s.size() < 2) return 0;
  if (s[1] == '[') {
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (s[i] >= 0x40 && s[i] <= 0x7e) return i + 1;
      if (s[i] < 0x20 || s[i] > 0x3f) return i;  // malformed: ends before the odd byte
    }
    return 0;
  }
  if (s[1] == 'P' || s[1] == '_' || s[1] == ']') {
    for (std::size_t i = 2; i + 1 < s.size(); ++i) {
      if (s[i] == kEsc) return s[i + 1] == '\\' ? i + 2 : i;
    }
    return 0;
  }
  return 1;
}

bool IsReply(std::string_view seq) {
  if (seq.size() < 3) return false;
  if (seq[1] == '[') {
    const char final = seq.back();
    return (final == 'c' && seq[2] == '?') || (final == 't' && seq.substr(2, 2) == "6;") ||
           (final == 'S' && seq[2] == '?');
  }
  if (seq[1] == 'P') {
    const std::string_view body = seq.substr(2);
    return body.substr(0, 3) == "1+r" || body.substr(0, 3) == "0+r" || body.substr(0, 3) == "1$r" ||
           body.substr(0, 3) == "0$r";
  }
  return seq[1] == '_' && seq[2] == 'G';
}

}  // namespace

// The queries, in this order:
// 1. DECRQSS of SGR after selecting rgb(1,2,3) as the background
//    ("CSI 48;2;1;2;3 m", then "DCS $ q m ST"): a terminal with 24-bit
//    colour reports the colour back ("DCS 1 $ r 0;48:2::1:2:3 m ST" or with
//    semicolons); one without reports the palette entry it chose instead, or
//    "DCS 0 $ r ST". SGR is reset right after.
//    A terminal with the 256-colour palette reports the entry it chose
//    ("48;5;16" or "48:5:16").
// 2. XTGETTCAP RGB ("DCS + q 524742 ST"): "DCS 1 + r 524742=... ST" when the
//    terminal's own description has 24-bit colour, "DCS 0 + r ST" if not;
//    then XTGETTCAP colors ("DCS + q 636f6c6f7273 ST"): the number of
//    colours in hex digits of its decimal text ("323536" for 256).
// 3. Kitty graphics: a query for a 1 x 1 image that stores nothing
//    ("APC G i=31,s=1,v=1,a=q,t=d,f=24;AAAA ST"): "APC G i=31;OK ST" from a
//    terminal with the protocol, an error or nothing from others.
// 4. The cell size in pixels ("CSI 16 t"): "CSI 6 ; height ; width t", to
//    scale images by a whole factor.
// 5. XTSMGRAPHICS, the sixel geometry ("CSI ? 2 ; 1 ; 0 S"): "CSI ? 2 ; 0 ;
//    width ; height S" (0: success), the largest sixel image the terminal
//    takes; xterm shows nothing of a larger one. Terminals without it
//    ignore it or report a failure status.
// 6. DA1 ("CSI c"): "CSI ? 6x ; attr ; ... c", attribute 4 meaning sixel.
//    Last, as the sentinel: every terminal answers DA1 and terminals answer
//    in order, so once its reply is in no other reply is coming; tmux
//    answers DA1 itself and drops what it does not know, so the wait ends
//    at once there too. Terminals that answer nothing are waited for only
//    as long as the caller's timeout.
std::string CapabilityQueries(const EnvironmentHints& hints) {
  std::string queries =
      "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"
      "\x1bP+q524742\x1b\\"
      "\x1bP+q636f6c6f7273\x1b\\";
  if (!Multiplexed(hints)) queries += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  queries +=
      "\x1b[16t"
      "\x1b[?2;1;0S"
      "\x1b[c";
  return queries;
}

void ReplyScanner::Interpret(std::string_view reply, Capabilities& caps) {
  if (reply[1] == '[') {
    const std::string_view params = reply.substr(2, reply.size() - 3);
    const std::vector<int> numbers = Numbers(params[0] == '?' ? params.substr(1) : params);
    if (reply.back() == 'c') {
      caps.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
      done_ = true;
    } else if (reply.back() == 'S') {
      if (numbers.size() >= 4 && numbers[0] == 2 && numbers[1] == 0 && numbers[2] > 0 && numbers[3] > 0) {
        caps.sixelMaxWidthPx = numbers[2];
        caps.sixelMaxHeightPx = numbers[3];
      }
    } else if (numbers.size() >= 3) {
      caps.cellHeightPx = numbers[1];
      caps.cellWidthPx = numbers[2];
    }
    return;
  }
  const std::string_view body = reply.substr(2, reply.size() - 4);
  if (reply[1] == '_') {
    if (body.find(";OK") != std::string_view::npos) caps.kittyGraphics = true;
    return;
  }
  if (body.substr(0, 3) == "1+r") {
    const std::size_t equals = body.find('=');
    const std::string name = FromHex(body.substr(3, equals - 3));
    if (name == "RGB" || name == "Tc") caps.trueColor = true;
    if (name == "colors" && equals != std::string_view::npos) {
      const std::vector<int> count = Numbers(FromHex(body.substr(equals + 1)));
      if (count.front() >= 256) caps.colors256 = true;
    }
  } else if (body.substr(0, 3) == "1$r") {
    if (body.find(":1:2:3") != std::string_view::npos || body.find("2;1;2;3") != std::string_view::npos) {
      caps.trueColor = true;
    } else if (body.find("48;5;") != std::string_view::npos || body.find("48:5:") != std::string_view::npos) {
      caps.colors256 = true;
    }
  }
}

bool ReplyScanner::Feed(std::string_view bytes, Capabilities& caps) {
  pending_ += bytes;
  std::size_t at = 0;
  while (at < pending_.size() && !done_) {
    const std::string_view rest = std::string_view(pending_).substr(at);
    if (rest[0] != kEsc) {
      other_ += rest[0];
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(rest);
    if (length == 0) break;
    const std::string_view seq = rest.substr(0, length);
    if (IsReply(seq)) {
      Interpret(seq, caps);
    } else {
      other_ += seq;
    }
    at += length;
  }
  pending_.erase(0, at);
  return done_;
}

std::string ReplyScanner::TakeOther() {
  std::string out = std::move(other_) + pending_;
  other_.clear();
  pending_.clear();
  return out;
}

std::string ReplyScanner::TakeFinished() {
  std::string out = std::move(other_);
  other_.clear();
  return out;
}

EnvironmentHints ReadEnvironmentHints() {
  EnvironmentHints hints;
  hints.colorTerm = Env("COLORTERM");
  hints.term = Env("TERM");
  hints.termProgram = Env("TERM_PROGRAM");
  hints.tmux = !Env("TMUX").empty();
  hints.screen = !Env("STY").empty();
  hints.noColor = !Env("NO_COLOR").empty();
  return hints;
}

bool Multiplexed(const EnvironmentHints& hints) {
  return hints.tmux || hints.screen || hints.term.rfind("screen", 0) == 0 || hints.term.rfind("tmux", 0) == 0;
}

Capabilities Combine(const Capabilities& replies, const EnvironmentHints& hints) {
  Capabilities caps = replies;
  bool named = false;
  for (const TrueColorTerminal& t : kTrueColorTerminals) {
    const std::string& value = t.inTermProgram ? hints.termProgram : hints.term;
    if (value == t.name || (!t.inTermProgram && value.rfind(std::string(t.name) + "-", 0) == 0)) named = true;
  }
  caps.trueColor = replies.trueColor || hints.colorTerm == "truecolor" || hints.colorTerm == "24bit" ||
                   hints.terminfoRgb || EndsWith(hints.term, "-direct") || named;
  caps.colors256 = replies.colors256 || hints.terminfoColors >= 256 || hints.term.find("256color") != std::string::npos;
  caps.kittyGraphics = replies.kittyGraphics && !Multiplexed(hints);
  caps.sixel = replies.sixel && !Multiplexed(hints);
  return caps;
}

}  // namespace pc::term
