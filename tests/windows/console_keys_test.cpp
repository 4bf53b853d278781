// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows console's keys: its key records turned into bytes, and those
// bytes through the key decoder (with the console's table, as the backend
// sets it up) into the PC's keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/internal/backends/console_keys_windows.h"
#include "platform/internal/backends/terminal_caps.h"
#include "platform/internal/backends/terminal_keys.h"
#include "platform/keyboard.h"

namespace {

using pc::term::ConsoleKeyReader;

KEY_EVENT_RECORD Record(WORD virtualKey, wchar_t character, DWORD state = 0, WORD repeat = 1, BOOL down = TRUE) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down;
  key.wRepeatCount = repeat;
  key.wVirtualKeyCode = virtualKey;
  key.uChar.UnicodeChar = character;
  key.dwControlKeyState = state;
  return key;
}

std::string BytesOf(const std::vector<KEY_EVENT_RECORD>& records) {
  ConsoleKeyReader reader;
  std::string bytes;
  for (const KEY_EVENT_RECORD& r : records) reader.Take(r, bytes);
  return bytes;
}

// The PC keys the decoder makes of the bytes, with the console's table and
// once the Esc timeout is over.
std::vector<std::string> Decode(const std::string& bytes) {
  pc::term::KeyDecoder decoder;
  for (const auto& [sequence, key] : pc::term::ConsoleFacts().keys) decoder.AddSequence(sequence, key);
  pc::term::DecodedKeys out;
  decoder.Feed(bytes, 0, out);
  decoder.Flush(pc::term::KeyDecoder::kEscTimeoutMs, out);
  return out.keys;
}

std::string Ext(unsigned char scan) { return pc::ExtendedKey(scan); }

// The sequences the Windows console sends for these keys in
// virtual-terminal input mode, and the PC's key for each (the BIOS scan
// code of an extended key, else its character).
struct KeyCase {
  const char* name;
  WORD virtualKey;
  DWORD state;
  std::string sequence;
  std::string pcKey;
};
const std::vector<KeyCase> kKeyCases = {
    {"Up", VK_UP, 0, "\x1b[A", Ext(72)},
    {"Down", VK_DOWN, 0, "\x1b[B", Ext(80)},
    {"Right", VK_RIGHT, 0, "\x1b[C", Ext(77)},
    {"Left", VK_LEFT, 0, "\x1b[D", Ext(75)},
    {"Home", VK_HOME, 0, "\x1b[H", Ext(71)},
    {"End", VK_END, 0, "\x1b[F", Ext(79)},
    {"Insert", VK_INSERT, 0, "\x1b[2~", Ext(82)},
    {"Delete", VK_DELETE, 0, "\x1b[3~", Ext(83)},
    {"PageUp", VK_PRIOR, 0, "\x1b[5~", Ext(73)},
    {"PageDown", VK_NEXT, 0, "\x1b[6~", Ext(81)},
    {"F1", VK_F1, 0, "\x1bOP", Ext(59)},
    {"F2", VK_F2, 0, "\x1bOQ", Ext(60)},
    {"F3", VK_F3, 0, "\x1bOR", Ext(61)},
    {"F4", VK_F4, 0, "\x1bOS", Ext(62)},
    {"F5", VK_F5, 0, "\x1b[15~", Ext(63)},
    {"F6", VK_F6, 0, "\x1b[17~", Ext(64)},
    {"F7", VK_F7, 0, "\x1b[18~", Ext(65)},
    {"F8", VK_F8, 0, "\x1b[19~", Ext(66)},
    {"F9", VK_F9, 0, "\x1b[20~", Ext(67)},
    {"F10", VK_F10, 0, "\x1b[21~", Ext(68)},
    {"ShiftTab", VK_TAB, SHIFT_PRESSED, "\x1b[Z", Ext(15)},
    {"Tab", VK_TAB, 0, "\t", "\t"},
    {"Backspace", VK_BACK, 0, "\x7f", "\b"},
    {"Enter", VK_RETURN, 0, "\r", "\r"},
    {"Esc", VK_ESCAPE, 0, "\x1b", "\x1b"},
};

// A console that does not translate (wine's) gives the virtual-key code
// alone: the table gives what a translating console sends.
TEST(ConsoleKeys, AVirtualKeyAloneGivesTheConsoleSequence) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(BytesOf({Record(c.virtualKey, 0, c.state)}), c.sequence) << c.name;
  }
}

// A translating console sends the sequence as records of one character
// each, without a virtual-key code.
TEST(ConsoleKeys, ASequenceInCharacterRecordsPassesThrough) {
  for (const KeyCase& c : kKeyCases) {
    std::vector<KEY_EVENT_RECORD> records;
    for (char ch : c.sequence) records.push_back(Record(0, static_cast<wchar_t>(ch)));
    EXPECT_EQ(BytesOf(records), c.sequence) << c.name;
  }
}

TEST(ConsoleKeys, EverySequenceDecodesToItsPcKey) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(Decode(c.sequence), std::vector<std::string>{c.pcKey}) << c.name;
  }
  // Every key of the table is among the cases above.
  for (const pc::term::ConsoleKey& key : pc::term::ConsoleKeyTable()) {
    bool covered = false;
    for (const KeyCase& c : kKeyCases) {
      covered = covered || (c.virtualKey == key.virtualKey && (c.state == SHIFT_PRESSED) == key.shift &&
                            c.sequence == key.sequence);
    }
    EXPECT_TRUE(covered) << key.sequence;
  }
}

TEST(ConsoleKeys, CharacterRecords) {
  struct Case {
    const char* name;
    std::vector<KEY_EVENT_RECORD> records;
    std::string bytes;
  };
  const Case cases[] = {
      {"letter", {Record('A', L'a')}, "a"},
      {"repeated", {Record('A', L'a', 0, 3)}, "aaa"},
      {"repeat count 0 is once", {Record('A', L'a', 0, 0)}, "a"},
      {"Enter as a character", {Record(VK_RETURN, L'\r')}, "\r"},
      {"two-byte UTF-8", {Record(0, L'\u00e9')}, "\xc3\xa9"},
      {"three-byte UTF-8", {Record(0, L'\u2591')}, "\xe2\x96\x91"},
      {"surrogate pair", {Record(0, 0xD83D), Record(0, 0xDE00)}, "\xf0\x9f\x98\x80"},
      {"lone low surrogate", {Record(0, 0xDE00), Record('A', L'a')}, "a"},
      {"high surrogate then a letter", {Record(0, 0xD83D), Record('A', L'a')}, "a"},
      {"Alt with a letter", {Record('X', L'x', LEFT_ALT_PRESSED)}, "\x1bx"},
      {"AltGr (Ctrl and Alt) types its character", {Record('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)}, "@"},
      {"release", {Record('A', L'a', 0, 1, FALSE)}, ""},
      {"Shift alone", {Record(VK_SHIFT, 0, SHIFT_PRESSED)}, ""},
      {"a key without a PC key (F11)", {Record(VK_F11, 0)}, ""},
      {"repeated arrow", {Record(VK_DOWN, 0, 0, 2)}, "\x1b[B\x1b[B"},
  };
  for (const Case& c : cases) EXPECT_EQ(BytesOf(c.records), c.bytes) << c.name;
}

TEST(ConsoleKeys, CtrlCInterruptsOnceAndGivesNoByte) {
  ConsoleKeyReader reader;
  std::string bytes;
  reader.Take(Record('A', L'a'), bytes);
  EXPECT_FALSE(reader.TakeInterrupt());
  reader.Take(Record('C', 3, LEFT_CTRL_PRESSED), bytes);
  reader.Take(Record('B', L'b'), bytes);
  EXPECT_EQ(bytes, "ab");
  EXPECT_TRUE(reader.TakeInterrupt());
  EXPECT_FALSE(reader.TakeInterrupt());
}

// Wine gives a terminal's answer as the keys that would type it, its Esc
// and the byte after it as Alt with that key: the bytes are the answer
// again, which the capability queries' scanner takes.
TEST(ConsoleKeys, AnAnswerTypedAsAltKeysIsTheAnswerAgain) {
  std::vector<KEY_EVENT_RECORD> records = {Record(VK_MENU, 0, LEFT_ALT_PRESSED),
                                           Record(VK_OEM_4, L'[', LEFT_ALT_PRESSED)};
  for (wchar_t ch : std::wstring(L"?62;4c")) records.push_back(Record(0, ch, ch == L'?' ? SHIFT_PRESSED : 0));
  const std::string bytes = BytesOf(records);
  EXPECT_EQ(bytes, "\x1b[?62;4c");
  pc::term::ReplyScanner scanner;
  pc::term::Capabilities caps;
  EXPECT_TRUE(scanner.Feed(bytes, caps));
  EXPECT_TRUE(caps.sixel);
  EXPECT_EQ(scanner.TakeOther(), "");
}

// Whether bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// Any key records (random keys, characters, lone and paired surrogates,
// control states, repeats, releases) give well-formed UTF-8, which the
// decoder makes into PC key texts only.
TEST(ConsoleKeys, AnyRecordsGiveUtf8AndPcKeys) {
  std::mt19937 random(20270103);
  const DWORD states[] = {
      0, SHIFT_PRESSED, LEFT_ALT_PRESSED, RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, LEFT_CTRL_PRESSED, ENHANCED_KEY};
  for (int run = 0; run < 2000; ++run) {
    ConsoleKeyReader reader;
    std::string bytes;
    for (int n = 0; n < 50; ++n) {
      const auto virtualKey = static_cast<WORD>(random() % 256);
      const wchar_t pick = random() % 4;
      const auto character = static_cast<wchar_t>(pick == 0   ? 0
                                                  : pick == 1 ? 0xD800 + random() % 0x800  // a surrogate
                                                  : pick == 2 ? random() % 0x80
                                                              : random() % 0x10000);
      const auto state = states[random() % std::size(states)];
      const std::size_t before = bytes.size();
      const bool down = random() % 8 != 0;
      reader.Take(Record(virtualKey, character, state, static_cast<WORD>(random() % 4), down), bytes);
      if (!down) EXPECT_EQ(bytes.size(), before) << "a release gives nothing";
    }
    ASSERT_TRUE(IsUtf8(bytes)) << ::testing::PrintToString(bytes);
    for (const std::string& key : Decode(bytes))
      ASSERT_TRUE(key.size() == 1 ? key[0] != '\0' : key.size() == 2 && pc::IsExtendedKey(key) && key[1] != '\0')
          << ::testing::PrintToString(key);
  }
}

TEST(ConsoleKeys, TheConsoleIsACursorAddressedTrueColourTerminal) {
  const pc::term::TerminalFacts facts = pc::term::ConsoleFacts();
  EXPECT_TRUE(pc::term::UnusableTerminal(facts, "").empty());
  EXPECT_FALSE(pc::term::Monochrome(facts));
  EXPECT_TRUE(facts.trueColor);
}

}  // namespace
