// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/internal/backends/terminal_caps.h"
#include "platform/internal/backends/terminal_facts.h"

namespace {

using pc::term::Capabilities;
using pc::term::Combine;
using pc::term::EnvironmentHints;
using pc::term::ReplyScanner;

TEST(ReplyScanner, ReadsEveryReplyUpToDa1) {
  ReplyScanner scanner;
  Capabilities caps;
  EXPECT_FALSE(scanner.Feed("\x1bP1$r0;48:2::1:2:3m\x1b\\\x1bP1+r524742=382F382F38\x1b\\", caps));
  EXPECT_FALSE(scanner.Feed("\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t", caps));
  EXPECT_TRUE(scanner.Feed("\x1b[?62;4;22c", caps));
  EXPECT_TRUE(caps.trueColor);
  EXPECT_TRUE(caps.kittyGraphics);
  EXPECT_TRUE(caps.sixel);
  EXPECT_EQ(caps.cellWidthPx, 8);
  EXPECT_EQ(caps.cellHeightPx, 16);
  EXPECT_EQ(scanner.TakeOther(), "");
}

TEST(ReplyScanner, TmuxLikeAnswerHasOnlyDa1) {
  ReplyScanner scanner;
  Capabilities caps;
  EXPECT_TRUE(scanner.Feed("\x1b[?1;2c", caps));
  EXPECT_FALSE(caps.trueColor);
  EXPECT_FALSE(caps.sixel);
  EXPECT_FALSE(caps.kittyGraphics);
}

TEST(ReplyScanner, PaletteAnswerIsNotTrueColour) {
  ReplyScanner scanner;
  Capabilities caps;
  scanner.Feed("\x1bP1$r0;48;5;16m\x1b\\\x1bP0+r\x1b\\\x1b[?64;1;2c", caps);
  EXPECT_FALSE(caps.trueColor);
}

// A terminal with the 256-colour palette but not 24-bit colour says so by
// the palette entry it reports, or by its colour count.
TEST(ReplyScanner, PaletteOf256ColoursIsSeen) {
  struct Case {
    const char* replies;
    bool colors256;
  };
  const Case cases[] = {
      {"\x1bP1$r0;48;5;16m\x1b\\\x1b[?64;1;2c", true},
      {"\x1bP1$r0;48:5:16m\x1b\\\x1b[?64;1;2c", true},
      {"\x1bP1+r636f6c6f7273=323536\x1b\\\x1b[?64;1;2c", true},   // colors=256
      {"\x1bP1+r636F6C6F7273=3838\x1b\\\x1b[?64;1;2c", false},    // colors=88
      {"\x1bP1$r0;44m\x1b\\\x1bP0+r\x1b\\\x1b[?64;1;2c", false},  // an ANSI colour
      {"\x1b[?64;1;2c", false},
  };
  for (const Case& c : cases) {
    ReplyScanner scanner;
    Capabilities caps;
    EXPECT_TRUE(scanner.Feed(c.replies, caps));
    EXPECT_EQ(caps.colors256, c.colors256) << c.replies;
    EXPECT_FALSE(caps.trueColor) << c.replies;
  }
}

TEST(ReplyScanner, KeysTypedMeanwhileAreKeptInOrder) {
  ReplyScanner scanner;
  Capabilities caps;
  scanner.Feed("a\x1b[A\x1b_Gi=31;ENOENT\x1b\\b\x1b", caps);
  scanner.Feed("[", caps);
  EXPECT_FALSE(caps.kittyGraphics);
  EXPECT_EQ(scanner.TakeOther(), "a\x1b[Ab\x1b[");
}

TEST(Combine, EnvironmentOnlyHintsColourNeverGraphics) {
  Capabilities none;
  EnvironmentHints hints;
  hints.colorTerm = "truecolor";
  EXPECT_TRUE(Combine(none, hints).trueColor);
  hints = EnvironmentHints{};
  hints.term = "xterm-256color";
  EXPECT_FALSE(Combine(none, hints).trueColor);
  hints.term = "xterm-direct";
  EXPECT_TRUE(Combine(none, hints).trueColor);
  hints = EnvironmentHints{};
  hints.termProgram = "iTerm.app";
  EXPECT_TRUE(Combine(none, hints).trueColor);
  EXPECT_FALSE(Combine(none, hints).sixel);
  EXPECT_FALSE(Combine(none, hints).kittyGraphics);
}

TEST(Combine, TwoHundredFiftySixColoursFromRepliesTermOrTerminfo) {
  Capabilities replies;
  EnvironmentHints hints;
  EXPECT_FALSE(Combine(replies, hints).colors256);
  hints.term = "xterm-256color";
  EXPECT_TRUE(Combine(replies, hints).colors256);
  hints = EnvironmentHints{};
  hints.terminfoColors = 256;
  EXPECT_TRUE(Combine(replies, hints).colors256);
  hints.terminfoColors = 8;
  EXPECT_FALSE(Combine(replies, hints).colors256);
  replies.colors256 = true;
  EXPECT_TRUE(Combine(replies, hints).colors256);
}

TEST(Combine, NoPixelGraphicsInsideTmux) {
  Capabilities replies;
  replies.kittyGraphics = true;
  replies.sixel = true;
  EnvironmentHints hints;
  hints.tmux = true;
  const Capabilities caps = Combine(replies, hints);
  EXPECT_FALSE(caps.kittyGraphics);
  EXPECT_FALSE(caps.sixel);  // tmux's own DA1 speaks for tmux, not the terminal outside
  hints.tmux = false;
  EXPECT_TRUE(Combine(replies, hints).kittyGraphics);
  EXPECT_TRUE(Combine(replies, hints).sixel);
}

// xterm's answer to the sixel geometry query is its largest image; a
// failure status, or a malformed answer, says nothing.
TEST(ReplyScanner, SixelGeometryIsTheLargestImage) {
  struct Case {
    const char* reply;
    int width, height;
  };
  const Case cases[] = {
      {"\x1b[?2;0;1000;1000S", 1000, 1000},
      {"\x1b[?2;0;4096;2160S", 4096, 2160},
      {"\x1b[?2;3;0S", 0, 0},     // failure
      {"\x1b[?2;0;1000S", 0, 0},  // no height
      {"\x1b[?1;0;256S", 0, 0},   // the colour registers, not the geometry
  };
  for (const Case& c : cases) {
    ReplyScanner scanner;
    Capabilities caps;
    EXPECT_TRUE(scanner.Feed(std::string(c.reply) + "\x1b[?63;4c", caps)) << c.reply;
    EXPECT_EQ(caps.sixelMaxWidthPx, c.width) << c.reply;
    EXPECT_EQ(caps.sixelMaxHeightPx, c.height) << c.reply;
    EXPECT_EQ(scanner.TakeOther(), "") << c.reply;
  }
}

// Inside tmux or screen the kitty query (an APC string, which both take
// for a title) is not sent; every other query is, DA1 last.
TEST(CapabilityQueries, NoApcStringInsideAMultiplexer) {
  struct Case {
    const char* term;
    bool tmux, screen, apc;
  };
  const Case cases[] = {
      {"xterm-256color", false, false, true}, {"xterm-256color", true, false, false},
      {"xterm-256color", false, true, false}, {"screen.xterm-256color", false, false, false},
      {"tmux-256color", false, false, false}, {"xterm-kitty", false, false, true},
  };
  for (const Case& c : cases) {
    EnvironmentHints hints;
    hints.term = c.term;
    hints.tmux = c.tmux;
    hints.screen = c.screen;
    const std::string queries = pc::term::CapabilityQueries(hints);
    EXPECT_EQ(queries.find("\x1b_") != std::string::npos, c.apc) << c.term << " " << c.tmux << c.screen;
    EXPECT_NE(queries.find("\x1b[?2;1;0S"), std::string::npos);
    EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
  }
}

// Which terminals are refused (no cursor addressing, or TERM=dumb
// whatever its entry) and which are shown in monochrome (an entry with
// fewer than eight colours); a TERM without an entry is neither.
TEST(Terminfo, RefusedAndMonochromeTerminals) {
  struct Case {
    const char* term;
    bool found, cursorAddressing;
    int colors;
    bool refused, monochrome;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, 256, false, false},
      {"xterm", true, true, 8, false, false},
      {"vt100", true, true, 0, false, true},
      {"dumb", true, false, 0, true, true},
      {"dumb", false, false, 0, true, false},
      {"glass", true, false, 0, true, true},
      {"unknown-term", false, false, 0, false, false},
      {"linux-m", true, true, 2, false, true},
  };
  for (const Case& c : cases) {
    pc::term::TerminalFacts facts;
    facts.found = c.found;
    facts.cursorAddressing = c.cursorAddressing;
    facts.colors = c.colors;
    const std::string why = pc::term::UnusableTerminal(facts, c.term);
    EXPECT_EQ(!why.empty(), c.refused) << c.term;
    EXPECT_EQ(why.find(std::string("TERM=") + c.term) != std::string::npos, c.refused) << why;
    EXPECT_EQ(pc::term::Monochrome(facts), c.monochrome) << c.term;
  }
}

}  // namespace
