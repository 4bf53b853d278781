// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal on Windows: the console of Windows 10 and later in
// virtual-terminal mode, behind the same Tty as a POSIX terminal, so the
// backend's renderer, key decoder and capability queries serve it alike.
//
// - Output: virtual-terminal processing without the automatic return after
//   a line feed or the wrap at the end of a line, the UTF-8 code page;
//   written as UTF-16 (WriteConsoleW), so no character is split however
//   the console buffers.
// - Input: virtual-terminal input without line input, echo or processed
//   input (so Ctrl-C is a key record, handled as an interrupt), window
//   events for the resizes, quick-edit off (a selection would hold up the
//   program's writes). The UTF-8 code page for input too.
// - Console control events: Ctrl-C and Ctrl-Break are noted as SIGINT and
//   SIGTERM are on a POSIX terminal, console close, logoff and shutdown as
//   SIGHUP: input ends so the program can unwind and close its files; for
//   those the handler holds until the program has ended (or the system's
//   grace time is over: console_events_windows.h).
// - Every mode and code page is restored on every way out: Restore, a
//   process exit that bypasses it (atexit), an abort (SIGABRT), an
//   unhandled exception (before the exception goes on).
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/internal/backends/console_events_windows.h"
#include "platform/internal/backends/console_keys_windows.h"
#include "platform/internal/backends/terminal_tty.h"
#include "platform/internal/text_windows.h"
#include "platform/screen.h"

namespace pc::term {

namespace {

// Everything the emergency restore needs, prepared in advance in static
// storage: the handles, the modes and code pages as they were, and the
// undo steps (sequences in ASCII, kept as the UTF-16 they are written in)
// already in reverse order, so that restoring allocates nothing.
struct Emergency {
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD savedInMode = 0, savedOutMode = 0;
  UINT savedInCodePage = 0, savedOutCodePage = 0;
  bool inModeSet = false, outModeSet = false, inCodePageSet = false, outCodePageSet = false;
  wchar_t leave[512] = {};
  std::size_t leaveLength = 0;
  HANDLE wake = nullptr;  // set when a control event was noted
};

Emergency g_state;
volatile LONG g_modesOn = 0;
volatile LONG g_endInput = 0;
volatile LONG g_resized = 0;
bool g_handlersInstalled = false;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
void (*g_previousAbort)(int) = SIG_DFL;

// No wrap at the end of a line, as the backend's DECAWM off asks (a console
// that ignores the sequence, as wine's does, would otherwise scroll when
// the last cell is written).
constexpr DWORD kOutputMode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
constexpr DWORD kInputMode = ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
// The most console records one read takes.
constexpr DWORD kRecordsPerRead = 256;

void WriteAll(HANDLE out, const wchar_t* at, std::size_t left) {
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 15));
    if (!WriteConsoleW(out, at, chunk, &written, nullptr) || written == 0) return;
    at += written;
    left -= written;
  }
}

void WriteUtf8(HANDLE out, const char* bytes, std::size_t length) {
  std::wstring wide;
  if (internal::Utf16(std::string(bytes, length), wide)) WriteAll(out, wide.data(), wide.size());
}

// Undoes every step that was taken, once, in reverse order: the undo
// sequences while the console still reads them, then the modes, then the
// code pages.
void LeaveModes() {
  if (InterlockedExchange(&g_modesOn, 0) == 0) return;
  if (g_state.outModeSet) WriteAll(g_state.out, g_state.leave, g_state.leaveLength);
  if (g_state.inModeSet) SetConsoleMode(g_state.in, g_state.savedInMode);
  if (g_state.outModeSet) SetConsoleMode(g_state.out, g_state.savedOutMode);
  if (g_state.inCodePageSet) SetConsoleCP(g_state.savedInCodePage);
  if (g_state.outCodePageSet) SetConsoleOutputCP(g_state.savedOutCodePage);
}

void Note(volatile LONG& flag) {
  InterlockedExchange(&flag, 1);
  if (g_state.wake) SetEvent(g_state.wake);
}

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: Note(g_endInput); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: Note(g_endInput); HoldUntilTheProgramEnds();
    default: return FALSE;
  }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  LeaveModes();
  return g_previousFilter ? g_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int sig) {
  LeaveModes();
  std::signal(sig, g_previousAbort);
  std::raise(sig);
}

void RestoreAtExit() { LeaveModes(); }

void InstallHandlers() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  g_previousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
  g_previousAbort = std::signal(SIGABRT, OnAbort);
  if (g_previousAbort == SIG_ERR) g_previousAbort = SIG_DFL;
}

void RemoveHandlers() {
  if (!g_handlersInstalled) return;
  g_handlersInstalled = false;
  RemoveControlHandler(OnControlEvent);
  SetUnhandledExceptionFilter(g_previousFilter);
  std::signal(SIGABRT, g_previousAbort);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// The Windows console: standard input and output, or CONIN$ and CONOUT$.
class ConsoleTty final : public Tty {
 public:
  ConsoleTty(HANDLE in, HANDLE out, bool owned) : in_(in), out_(out), owned_(owned) {}
  ~ConsoleTty() override;

  TerminalFacts Facts() const override { return ConsoleFacts(); }
  std::string EnterRawMode() override;
  void PushMode(std::string_view on, std::string_view off) override;
  void Restore() override;
  TtySize Size() const override;
  SignalEvents TakeSignalEvents() override;
  void Write(std::string_view bytes) override;
  InputWait WaitForInput(long long timeoutMs, bool signalsToo) override;
  std::optional<std::string> Read() override;
  bool HungUp() override;

 private:
  std::string SetModes();
  HANDLE in_, out_;
  bool owned_;
  bool restored_ = true;
  ConsoleKeyReader keys_;
};

ConsoleTty::~ConsoleTty() {
  Restore();
  if (owned_) {
    CloseHandle(in_);
    CloseHandle(out_);
  }
}

std::string ConsoleTty::EnterRawMode() {
  g_state = Emergency{};
  g_state.in = in_;
  g_state.out = out_;
  if (!GetConsoleMode(in_, &g_state.savedInMode) || !GetConsoleMode(out_, &g_state.savedOutMode)) {
    return "cannot read the console's modes";
  }
  g_state.savedInCodePage = GetConsoleCP();
  g_state.savedOutCodePage = GetConsoleOutputCP();
  g_state.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_state.wake) return "cannot set up the console's events";
  InterlockedExchange(&g_endInput, 0);
  InterlockedExchange(&g_resized, 0);
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit(RestoreAtExit);
  }
  restored_ = false;
  InstallHandlers();
  const std::string whyNot = SetModes();
  if (!whyNot.empty()) Restore();
  return whyNot;
}

// Each step is marked for undoing before it is taken, so that a failure
// or a crash half-way finds the way back ready.
std::string ConsoleTty::SetModes() {
  InterlockedExchange(&g_modesOn, 1);
  g_state.outCodePageSet = true;
  g_state.inCodePageSet = true;
  if (!SetConsoleOutputCP(CP_UTF8) || !SetConsoleCP(CP_UTF8)) return "cannot set the console's code page to UTF-8";
  g_state.outModeSet = true;
  if (!SetConsoleMode(out_, kOutputMode)) {
    g_state.outModeSet = false;  // unchanged, and no sequence would be read
    return "this console has no virtual-terminal mode (Windows 10 or later has it)";
  }
  g_state.inModeSet = true;
  if (!SetConsoleMode(in_, kInputMode)) return "cannot put the console's input into virtual-terminal mode";
  // A console that sets its terminal up when its input is first waited for
  // (wine's on a Unix terminal) starts to now, before the capability
  // queries go out, so that their answers are not echoed onto the screen
  // (wine's still may be, now and then: it does so on its own time).
  WaitForSingleObject(in_, 0);
  return {};
}

void ConsoleTty::PushMode(std::string_view on, std::string_view off) {
  if (g_state.leaveLength + off.size() > std::size(g_state.leave)) return;
  std::copy_backward(g_state.leave, g_state.leave + g_state.leaveLength,
                     g_state.leave + g_state.leaveLength + off.size());
  std::transform(off.begin(), off.end(), g_state.leave, [](char c) { return static_cast<wchar_t>(c); });
  g_state.leaveLength += off.size();
  Write(on);
}

void ConsoleTty::Restore() {
  if (restored_) return;
  restored_ = true;
  LeaveModes();
  RemoveHandlers();
  g_state.leaveLength = 0;
  if (g_state.wake) CloseHandle(g_state.wake);
  g_state.wake = nullptr;
}

TtySize ConsoleTty::Size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return TtySize{};
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return TtySize{kCols, kRows, 0, 0};
  return TtySize{columns, rows, 0, 0};
}

SignalEvents ConsoleTty::TakeSignalEvents() {
  SignalEvents events;
  events.endInput = g_endInput != 0;
  events.resized = InterlockedExchange(&g_resized, 0) != 0;
  return events;
}

void ConsoleTty::Write(std::string_view bytes) {
  if (g_modesOn) WriteUtf8(out_, bytes.data(), bytes.size());
}

InputWait ConsoleTty::WaitForInput(long long timeoutMs, bool signalsToo) {
  const HANDLE handles[2] = {in_, g_state.wake};
  const DWORD count = signalsToo && g_state.wake ? 2 : 1;
  const auto wait = static_cast<DWORD>(std::clamp(timeoutMs, 0LL, static_cast<long long>(INFINITE - 1)));
  const DWORD ready = WaitForMultipleObjects(count, handles, FALSE, wait);
  if (ready == WAIT_OBJECT_0) return InputWait::kInput;
  if (ready == WAIT_OBJECT_0 + 1) return InputWait::kSignal;
  if (ready == WAIT_TIMEOUT) return InputWait::kTimeout;
  return InputWait::kEnded;
}

// Key records become bytes; a resize is noted as SIGWINCH is; other
// records (focus, menu) give nothing.
std::optional<std::string> ConsoleTty::Read() {
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(in_, &waiting)) return std::nullopt;
  std::string bytes;
  if (waiting == 0) return bytes;
  INPUT_RECORD records[kRecordsPerRead];
  DWORD count = 0;
  if (!ReadConsoleInputW(in_, records, std::min(waiting, kRecordsPerRead), &count)) return std::nullopt;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == KEY_EVENT) keys_.Take(records[i].Event.KeyEvent, bytes);
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) Note(g_resized);
  }
  if (keys_.TakeInterrupt()) Note(g_endInput);
  return bytes;
}

bool ConsoleTty::HungUp() {
  DWORD waiting = 0;
  return !GetNumberOfConsoleInputEvents(in_, &waiting);
}

}  // namespace

std::unique_ptr<Tty> Tty::Open(std::string& whyNot) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(in) && IsConsole(out)) return std::make_unique<ConsoleTty>(in, out, false);
  const HANDLE conin = OpenConsole(L"CONIN$"), conout = OpenConsole(L"CONOUT$");
  if (IsConsole(conin) && IsConsole(conout)) return std::make_unique<ConsoleTty>(conin, conout, true);
  if (conin != INVALID_HANDLE_VALUE) CloseHandle(conin);
  if (conout != INVALID_HANDLE_VALUE) CloseHandle(conout);
  whyNot = "no console to run in (standard input and output are not a console, and the process has none)";
  return nullptr;
}

}  // namespace pc::term
