// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal can show, learned by asking it (with a timeout and a
// DA1 sentinel), with the environment and the terminfo entry as hints.
#pragma once

#include <string>
#include <string_view>

namespace pc::term {

struct Capabilities {
  bool trueColor = false;
  bool colors256 = false;  // the 256-colour palette (xterm's numbering)
  bool sixel = false;
  bool kittyGraphics = false;
  int cellWidthPx = 0, cellHeightPx = 0;  // 0 when not known
  // The largest sixel image the terminal shows (xterm refuses a wider or
  // taller one outright); 0 when it did not say.
  int sixelMaxWidthPx = 0, sixelMaxHeightPx = 0;
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

struct EnvironmentHints;

// The queries, sent in one write. See the definition for each query, its
// reply and why the order matters. Inside tmux or screen the kitty
// graphics query is left out: both take an APC string for the window's
// title.
std::string CapabilityQueries(const EnvironmentHints& hints);

// Sorts the bytes that arrive after the queries into replies (which fill
// caps) and everything else (keys typed meanwhile, kept for the decoder).
class ReplyScanner {
 public:
  // Returns true once the DA1 reply, the last one, has arrived.
  bool Feed(std::string_view bytes, Capabilities& caps);
  // The bytes that were not replies, including an unfinished sequence.
  std::string TakeOther();
  // The same without an unfinished sequence, which stays for the next Feed.
  std::string TakeFinished();
  bool HasUnfinished() const { return !pending_.empty(); }

 private:
  void Interpret(std::string_view reply, Capabilities& caps);
  std::string pending_;
  std::string other_;
  bool done_ = false;
};

struct EnvironmentHints {
  std::string colorTerm;     // COLORTERM
  std::string term;          // TERM
  std::string termProgram;   // TERM_PROGRAM
  bool tmux = false;         // TMUX set
  bool screen = false;       // STY set (GNU screen)
  bool terminfoRgb = false;  // the terminfo entry has the RGB or Tc flag
  int terminfoColors = 0;    // the terminfo entry's number of colours
  bool noColor = false;      // NO_COLOR set and not empty
};
EnvironmentHints ReadEnvironmentHints();

// Inside a terminal multiplexer: TMUX or STY set, or a TERM of tmux or
// screen (as it stays over ssh from inside one).
bool Multiplexed(const EnvironmentHints& hints);

// Combines the replies with the hints: 24-bit colour, and the 256-colour
// palette, when either says so;
// pixel graphics only from replies (a name says nothing about whether
// images get through), and none inside a multiplexer: tmux drops kitty's
// commands unless passthrough is configured, and a tmux built with sixel
// answers DA1 with sixel whatever the outer terminal can do, showing
// placeholders where that one cannot; braille cells always get through.
Capabilities Combine(const Capabilities& replies, const EnvironmentHints& hints);

}  // namespace pc::term
