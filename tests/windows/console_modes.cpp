// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend in a real Windows console (run in one: wine's, in a
// tmux pane, by console_under_wine.sh): the modes and code pages it sets
// and restores (also when a process that shares the console dies by an
// abort or a fault in raw mode), and input written into the console's
// buffer as key records and resize events. (Wine's GenerateConsoleCtrlEvent fails, so
// the control events are sent from the terminal: Ctrl-C in tmux, by
// console_under_wine.sh.)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "platform/internal/backends/terminal.h"
#include "platform/internal/backends/terminal_tty.h"
#include "platform/internal/machine.h"
#include "platform/keyboard.h"

namespace {

HANDLE Console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

struct Modes {
  DWORD in = 0, out = 0;
  UINT inCodePage = 0, outCodePage = 0;
  friend bool operator==(const Modes&, const Modes&) = default;
};

class ConsoleModes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(in_, INVALID_HANDLE_VALUE);
    ASSERT_NE(out_, INVALID_HANDLE_VALUE);
    // A console as a command prompt leaves it, so that every change shows.
    ASSERT_TRUE(SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    ASSERT_TRUE(SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
    ASSERT_TRUE(SetConsoleCP(437));
    ASSERT_TRUE(SetConsoleOutputCP(437));
    before_ = Now();
  }
  void TearDown() override {
    FlushConsoleInputBuffer(in_);
    CloseHandle(in_);
    CloseHandle(out_);
  }
  Modes Now() const {
    Modes m;
    GetConsoleMode(in_, &m.in);
    GetConsoleMode(out_, &m.out);
    m.inCodePage = GetConsoleCP();
    m.outCodePage = GetConsoleOutputCP();
    return m;
  }
  void ExpectRawModes() const {
    const Modes m = Now();
    EXPECT_TRUE(m.out & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_TRUE(m.out & DISABLE_NEWLINE_AUTO_RETURN);
    EXPECT_FALSE(m.out & ENABLE_WRAP_AT_EOL_OUTPUT);
    EXPECT_TRUE(m.in & ENABLE_VIRTUAL_TERMINAL_INPUT);
    EXPECT_TRUE(m.in & ENABLE_WINDOW_INPUT);
    EXPECT_FALSE(m.in & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT));
    EXPECT_EQ(m.inCodePage, static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(m.outCodePage, static_cast<UINT>(CP_UTF8));
  }
  void WriteRecord(const INPUT_RECORD& record) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, &record, 1, &written));
    ASSERT_EQ(written, 1u);
  }
  void WriteKey(WORD virtualKey, wchar_t character, DWORD state = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    WriteRecord(record);
  }
  HANDLE in_ = Console(L"CONIN$");
  HANDLE out_ = Console(L"CONOUT$");
  Modes before_;
};

TEST_F(ConsoleModes, RawModeSetsTheVirtualTerminalModesAndRestoreUndoesThem) {
  std::string whyNot;
  std::unique_ptr<pc::term::Tty> tty = pc::term::Tty::Open(whyNot);
  ASSERT_TRUE(tty) << whyNot;
  ASSERT_EQ(tty->EnterRawMode(), "");
  ExpectRawModes();
  tty->PushMode("\x1b[?25l", "\x1b[?25h");
  tty->Restore();
  EXPECT_TRUE(Now() == before_);
  tty->Restore();  // a second time changes nothing
  EXPECT_TRUE(Now() == before_);
}

TEST_F(ConsoleModes, ClosingTheTerminalRestoresItsModes) {
  std::string whyNot;
  std::unique_ptr<pc::term::Tty> tty = pc::term::Tty::Open(whyNot);
  ASSERT_TRUE(tty) << whyNot;
  ASSERT_EQ(tty->EnterRawMode(), "");
  tty.reset();
  EXPECT_TRUE(Now() == before_);
}

// A process that ends by abort() or by a fault, with the console in raw
// mode, leaves it as it found it: seen from this process, which shares
// the console with the one that died.
void EnterRawModeAndDie(bool fault) {
  std::string whyNot;
  static std::unique_ptr<pc::term::Tty> tty = pc::term::Tty::Open(whyNot);
  if (!tty || !tty->EnterRawMode().empty()) std::exit(3);
  if (fault) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  std::abort();
}

TEST_F(ConsoleModes, AnAbortRestoresTheModes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(EnterRawModeAndDie(false), "");
  EXPECT_TRUE(Now() == before_);
}

TEST_F(ConsoleModes, AFaultRestoresTheModes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GTEST_FLAG_SET(catch_exceptions, false);
  EXPECT_DEATH(EnterRawModeAndDie(true), "");
  EXPECT_TRUE(Now() == before_);
}

TEST_F(ConsoleModes, TheBackendTakesKeyRecordsAndRestoresAtShutdown) {
  std::string whyNot;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(whyNot);
  ASSERT_TRUE(backend) << whyNot;
  ExpectRawModes();
  FlushConsoleInputBuffer(in_);  // whatever answered the capability queries
  // A console that does not translate keys (wine's) and one that does
  // (the sequence in character records) give the same keys.
  WriteKey(VK_UP, 0);
  for (wchar_t c : std::wstring(L"\x1b[B")) WriteKey(0, c);
  WriteKey('Y', L'Y', SHIFT_PRESSED);
  WriteKey(VK_F1, 0);
  std::deque<std::string> keys;
  while (keys.size() < 4 && backend->Poll(2000, keys)) {
  }
  const std::deque<std::string> expected = {pc::ExtendedKey(pc::kUp), pc::ExtendedKey(pc::kDown), "Y",
                                            pc::ExtendedKey(pc::kF1)};
  EXPECT_EQ(keys, expected);
  EXPECT_FALSE(backend->InputEnded());
  backend->Shutdown();
  EXPECT_TRUE(Now() == before_);
}

TEST_F(ConsoleModes, CtrlCEndsInput) {
  std::string whyNot;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(whyNot);
  ASSERT_TRUE(backend) << whyNot;
  FlushConsoleInputBuffer(in_);
  WriteKey('C', 3, LEFT_CTRL_PRESSED);
  std::deque<std::string> keys;
  EXPECT_FALSE(backend->Poll(2000, keys));
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(backend->InputEnded());
}

TEST_F(ConsoleModes, AResizeEventIsTakenAndKeysGoOn) {
  std::string whyNot;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(whyNot);
  ASSERT_TRUE(backend) << whyNot;
  FlushConsoleInputBuffer(in_);
  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
  WriteRecord(resize);
  WriteKey('N', L'n');
  std::deque<std::string> keys;
  EXPECT_TRUE(backend->Poll(2000, keys));
  EXPECT_EQ(keys, std::deque<std::string>{"n"});
}

}  // namespace
