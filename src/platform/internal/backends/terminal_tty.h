// SPDX-License-Identifier: GPL-3.0-or-later
// The controlling terminal: raw mode and the other modes the backend turns
// on, kept as a stack of undo steps that is unwound on every way out, and
// the signals that concern a full-screen program.
//
// Signals:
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
#include <string>
#include <string_view>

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

class Tty {
 public:
  // Opens the controlling terminal: stdin and stdout when both are one,
  // else /dev/tty. nullptr with a reason when there is none.
  static std::unique_ptr<Tty> Open(std::string& whyNot);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  int InputFd() const { return in_; }
  // A descriptor that becomes readable when a signal was noted.
  int SignalFd() const;

  // Raw input (no echo, no line editing, no CR/NL translation; ISIG kept),
  // raw output. Also installs the signal handlers.
  bool EnterRawMode();
  // Writes `on` now and `off` on the way out, in reverse order of pushing.
  void PushMode(std::string_view on, std::string_view off);
  // Unwinds every step; safe to call twice.
  void Restore();

  // The terminal's size; 80 x 25 when it reports none.
  TtySize Size() const;
  SignalEvents TakeSignalEvents();
  // Writes all bytes (one write() unless the terminal takes them in parts;
  // a full terminal is waited for, up to a second at a time).
  void Write(std::string_view bytes);

 private:
  Tty(int in, int out, bool owned) : in_(in), out_(out), owned_(owned) {}
  int in_, out_;
  bool owned_;
  bool restored_ = false;
};

}  // namespace pc::term
