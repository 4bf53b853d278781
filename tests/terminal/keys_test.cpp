// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/internal/backends/terminal_keys.h"
#include "platform/keyboard.h"

namespace {

using pc::ExtendedKey;
using pc::term::DecodedKeys;
using pc::term::KeyDecoder;

struct Chunk {
  std::string bytes;
  long long atMs;
};

struct Case {
  const char* name;
  std::vector<Chunk> chunks;
  long long flushAtMs;  // Flush is called at this time after the last chunk
  std::vector<std::string> keys;
  int refused = 0;
};

std::string Ext(unsigned char scan) { return ExtendedKey(scan); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain letters", {{"aZ9 ", 0}}, 0, {"a", "Z", "9", " "}},
      {"enter as CR", {{"\r", 0}}, 0, {"\r"}},
      {"enter as LF", {{"\n", 0}}, 0, {"\r"}},
      {"tab", {{"\t", 0}}, 0, {"\t"}},
      {"backspace as DEL", {{"\x7f", 0}}, 0, {"\b"}},
      {"backspace as BS", {{"\x08", 0}}, 0, {"\b"}},
      {"ctrl letter stays a control character", {{"\x01", 0}}, 0, {"\x01"}},
      {"NUL is swallowed", {{std::string("\0x", 2), 0}}, 0, {"x"}},
      {"CSI arrows", {{"\x1b[A\x1b[B\x1b[D\x1b[C", 0}}, 0, {Ext(72), Ext(80), Ext(75), Ext(77)}},
      {"SS3 arrows", {{"\x1bOA\x1bOB\x1bOD\x1bOC", 0}}, 0, {Ext(72), Ext(80), Ext(75), Ext(77)}},
      {"home and end letter forms", {{"\x1b[H\x1b[F\x1bOH\x1bOF", 0}}, 0, {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"VT220 editing keys",
       {{"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~", 0}},
       0,
       {Ext(71), Ext(82), Ext(83), Ext(79), Ext(73), Ext(81)}},
      {"rxvt home and end", {{"\x1b[7~\x1b[8~", 0}}, 0, {Ext(71), Ext(79)}},
      {"SS3 F1-F4", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, 0, {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"VT220 F1-F5",
       {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", 0}},
       0,
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"F6-F10", {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", 0}}, 0, {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
      {"linux console F1-F5",
       {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", 0}},
       0,
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"modified keys give the plain key",
       {{"\x1b[1;5A\x1b[1;2P\x1b[3;5~\x1b[5^", 0}},
       0,
       {Ext(72), Ext(59), Ext(83), Ext(73)}},
      {"rxvt shifted Del", {{"\x1b[3$", 0}}, 0, {Ext(83)}},
      {"rxvt shifted F11 and F12 swallowed", {{"\x1b[23$\x1b[24$z", 0}}, 0, {"z"}},
      {"shift tab", {{"\x1b[Z", 0}}, 0, {Ext(15)}},
      {"keypad enter", {{"\x1bOM", 0}}, 0, {"\r"}},
      {"unknown CSI swallowed whole", {{"\x1b[99~x\x1b[5;3zy", 0}}, 0, {"x", "y"}},
      {"terminal replies swallowed", {{"\x1b[?62;4c\x1b[6;16;8tq", 0}}, 0, {"q"}},
      {"DCS and APC strings swallowed", {{"\x1bP1+r5247=4d\x1b\\\x1b_Gi=31;OK\x1b\\k", 0}}, 0, {"k"}},
      {"OSC ended by BEL swallowed", {{"\x1b]11;rgb:0000/0000/0000\ak", 0}}, 0, {"k"}},
      {"malformed CSI dropped up to the odd byte", {{"\x1b[1\x01", 0}}, 0, {"\x01"}},
      {"sequence split across reads", {{"\x1b", 0}, {"[", 5}, {"1", 10}, {"5~", 12}}, 12, {Ext(63)}},
      // Longer than any key or reply: swallowed to its final byte without
      // keeping it, however the reads cut it; what comes after its
      // timeout is typed anew.
      {"long sequence swallowed whole", {{"\x1b[" + std::string(100, '1') + "~x", 0}}, 0, {"x"}},
      {"long sequence swallowed whole across reads",
       {{"\x1b[" + std::string(70, '1'), 0}, {"1;2 ", 5}, {"!~x", 8}},
       8,
       {"x"}},
      {"long sequence's rest ends at a byte it cannot hold",
       {{"\x1b[" + std::string(70, ' '), 0}, {"1x", 5}},
       5,
       {"1", "x"}},
      {"long sequence's rest ends at its timeout", {{"\x1b[" + std::string(70, '1'), 0}, {"12", 100}}, 100, {"1", "2"}},
      {"SS3 split after O", {{"\x1bO", 0}, {"P", 20}}, 20, {Ext(59)}},
      {"lone Esc waits for its timeout", {{"\x1b", 0}}, 29, {}},
      {"lone Esc after its timeout", {{"\x1b", 0}}, 30, {"\x1b"}},
      {"Esc then a letter later is two keys", {{"\x1b", 0}, {"x", 100}}, 100, {"\x1b", "x"}},
      {"Esc then [A late is Esc and two letters", {{"\x1b", 0}, {"[A", 100}}, 100, {"\x1b", "[", "A"}},
      // Alt with a key arrives as Esc and the key at once: the PC's Alt codes.
      {"Alt with a letter", {{"\x1bx", 0}}, 0, {Ext(45)}},
      {"Alt with capitals and the letter rows' ends",
       {{"\x1bQ\x1bp\x1b"
         "a\x1bL\x1bz\x1bM",
         0}},
       0,
       {Ext(16), Ext(25), Ext(30), Ext(38), Ext(44), Ext(50)}},
      {"Alt with the digit row, shifted or not",
       {{"\x1b"
         "1\x1b"
         "0\x1b=\x1b!",
         0}},
       0,
       {Ext(120), Ext(129), Ext(131), Ext(120)}},
      {"Alt with a key that has no Alt code is dropped", {{"\x1b;\x1b~k", 0}}, 0, {"k"}},
      {"Alt with O alone, after the timeout", {{"\x1bO", 0}}, 31, {Ext(24)}},
      {"Alt with a letter after Enter", {{"\r\x1bq", 0}}, 0, {"\r", Ext(16)}},
      {"Esc Esc", {{"\x1b\x1b", 0}}, 40, {"\x1b", "\x1b"}},
      {"incomplete CSI dropped at timeout", {{"\x1b[1;", 0}}, 31, {}},
      {"incomplete string waits longer", {{"\x1b_Gi=31", 0}, {";OK\x1b\\a", 200}}, 200, {"a"}},
      {"UTF-8 in CP437", {{"\xc3\xa9\xc2\xbd\xe2\x96\x91", 0}}, 0, {"\x82", "\xab", "\xb0"}},
      {"UTF-8 split across reads", {{"\xe2\x96", 0}, {"\x91", 3}}, 3, {"\xb0"}},
      {"character without CP437 form refused",
       {{"a\xe2\x82\xac"
         "b",
         0}},
       0,
       {"a", "b"},
       1},
      {"emoji refused", {{"\xf0\x9f\x98\x80", 0}}, 0, {}, 1},
      {"stray continuation byte dropped",
       {{"\x80"
         "a",
         0}},
       0,
       {"a"}},
      {"overlong form dropped",
       {{"\xc0\xaf"
         "a\xe0\x80\xaf",
         0}},
       0,
       {"a"}},
      {"surrogate dropped",
       {{"\xed\xa0\x80"
         "b",
         0}},
       0,
       {"b"}},
      {"truncated UTF-8 then ASCII",
       {{"\xc3"
         "a",
         0}},
       0,
       {"a"}},
      {"truncated UTF-8 dropped at timeout", {{"\xe2\x96", 0}}, 40, {}},
  };
  return cases;
}

TEST(KeyDecoder, DecodesTableOfCases) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    DecodedKeys out;
    for (const Chunk& chunk : c.chunks) decoder.Feed(chunk.bytes, chunk.atMs, out);
    decoder.Flush(c.flushAtMs, out);
    EXPECT_EQ(out.keys, c.keys) << c.name;
    EXPECT_EQ(out.refused, c.refused) << c.name;
  }
}

TEST(KeyDecoder, DeadlineFollowsTheLastByte) {
  KeyDecoder decoder;
  DecodedKeys out;
  EXPECT_EQ(decoder.DeadlineMs(), -1);
  decoder.Feed("\x1b", 100, out);
  EXPECT_EQ(decoder.DeadlineMs(), 100 + KeyDecoder::kEscTimeoutMs);
  decoder.Feed("[", 110, out);
  EXPECT_EQ(decoder.DeadlineMs(), 110 + KeyDecoder::kEscTimeoutMs);
  decoder.Feed("B", 120, out);
  EXPECT_EQ(decoder.DeadlineMs(), -1);
  EXPECT_EQ(out.keys, std::vector<std::string>{Ext(80)});
}

TEST(KeyDecoder, TerminfoSequencesTakePrecedence) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1b[4h", Ext(82));  // an odd Ins key
  decoder.AddSequence("\x1b[2J", Ext(71));
  DecodedKeys out;
  decoder.Feed("\x1b[4", 0, out);
  EXPECT_TRUE(out.keys.empty());
  decoder.Feed("h\x1b[2J\x1b[A", 1, out);
  EXPECT_EQ(out.keys, (std::vector<std::string>{Ext(82), Ext(71), Ext(72)}));
}

}  // namespace
