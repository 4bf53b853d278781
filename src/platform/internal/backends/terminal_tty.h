// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal the backend runs in, as the host gives it: raw mode and the
// other modes the backend turns on, kept as a stack of undo steps that is
// unwound on every way out, the host's signals that concern a full-screen
// program, and input waited for with a timeout. One implementation per
// host: terminal_tty.cpp (a POSIX terminal), console_windows.cpp (the
// Windows console in virtual-terminal mode).
//
// Signals on a POSIX terminal:
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT: the terminal is
//   restored (async-signal-safe: write and tcsetattr on prepared data), then
//   the signal goes on to the handler that was there before, or its default.
//   So do SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
//   SIGSYS and SIGTRAP where they have their default action (which ends
//   the process).
// - SIGTSTP: restored, then the process stops; SIGCONT re-applies every
//   mode and asks for a full repaint. Resumed in the background ("bg"),
//   the process stops again (SIGTTIN) until it is in the foreground.
// - SIGINT, SIGTERM, SIGHUP: noted; input ends so the program can unwind
//   and close its files (ISIG stays on, so Ctrl-C is a signal).
// - SIGWINCH: noted; the size is read again and everything repainted.
// A process exit that bypasses Shutdown restores the terminal too (atexit).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/internal/backends/terminal_facts.h"

namespace pc::term {

struct TtySize {
  int columns = 0, rows = 0;
  int widthPx = 0, heightPx = 0;  // 0 when the terminal does not say
};

// What the signal handlers noted since the last call.
struct SignalEvents {
  bool endInput = false;  // SIGINT, SIGTERM, SIGHUP
  bool resized = false;   // SIGWINCH
  bool resumed = false;   // SIGCONT: modes re-applied, repaint needed
};

// What a wait for input ended with.
enum class InputWait {
  kInput,    // bytes (or, on Windows, console events) to read
  kSignal,   // a signal was noted, or the wait was interrupted
  kTimeout,  // nothing came in time
  kEnded,    // the terminal hung up or failed
};

class Tty {
 public:
  // Opens the terminal the program runs in: standard input and output when
  // both are one, else the process's terminal (/dev/tty, CONIN$ and
  // CONOUT$). nullptr with a reason when there is none.
  static std::unique_ptr<Tty> Open(std::string& whyNot);
  virtual ~Tty() = default;
  Tty() = default;
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // What the backend needs to know of this terminal: its key sequences,
  // whether it can place its cursor, its colours.
  virtual TerminalFacts Facts() const = 0;
  // Raw input (no echo, no line editing, no CR/NL translation; Ctrl-C kept
  // as an ending signal), raw output. Also installs the signal handlers.
  // Empty when done, else why not (nothing is left changed then).
  virtual std::string EnterRawMode() = 0;
  // Writes `on` now and `off` on the way out, in reverse order of pushing.
  virtual void PushMode(std::string_view on, std::string_view off) = 0;
  // Unwinds every step; safe to call twice.
  virtual void Restore() = 0;

  // The terminal's size; 80 x 25 when it reports none.
  virtual TtySize Size() const = 0;
  virtual SignalEvents TakeSignalEvents() = 0;
  // Writes all bytes (one write unless the terminal takes them in parts;
  // a full terminal is waited for, up to a second at a time).
  virtual void Write(std::string_view bytes) = 0;

  // Waits up to timeoutMs for input; with signalsToo a noted signal ends
  // the wait as well.
  virtual InputWait WaitForInput(long long timeoutMs, bool signalsToo) = 0;
  // The bytes typed or answered since the last read (empty when nothing
  // came after all); nullopt when input has ended.
  virtual std::optional<std::string> Read() = 0;
  // The terminal has hung up (checked without waiting).
  virtual bool HungUp() = 0;
};

}  // namespace pc::term
