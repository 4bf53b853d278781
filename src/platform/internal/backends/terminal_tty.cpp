// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/internal/backends/terminal_terminfo.h"
#include "platform/screen.h"

namespace pc::term {

namespace {

// Everything the signal handlers need, prepared in advance in static
// storage so that restoring is a write() and a tcsetattr() and nothing else.
struct Emergency {
  int fd = -1;
  bool rawActive = false;
  termios saved{};
  termios raw{};
  char enter[512] = {};
  std::size_t enterLength = 0;
  char leave[512] = {};  // the undo steps, already in reverse order
  std::size_t leaveLength = 0;
  int wakeRead = -1, wakeWrite = -1;
};

Emergency g_state;
volatile sig_atomic_t g_modesOn = 0;
volatile sig_atomic_t g_endInput = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
// Signals whose default action ends the process (without a crash); caught
// only while nobody else handles them, and then handled as the fatal ones.
constexpr int kEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP};
constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGTSTP};
struct sigaction g_previous[NSIG];
bool g_handlersInstalled = false;

// How long a terminal that takes no bytes (a descriptor left non-blocking
// by whatever ran before, with the terminal busy) is waited for before the
// rest is given up.
constexpr int kDrainWaitMs = 1000;

// Async-signal-safe.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      const int ready = poll(&writable, 1, kDrainWaitMs);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
      return;
    }
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void Wake() {
  const char byte = 1;
  if (g_state.wakeWrite >= 0) {
    [[maybe_unused]] ssize_t n = write(g_state.wakeWrite, &byte, 1);
  }
}

// Async-signal-safe.
void LeaveModes() {
  if (!g_modesOn) return;
  g_modesOn = 0;
  WriteAll(g_state.fd, g_state.leave, g_state.leaveLength);
  if (g_state.rawActive) tcsetattr(g_state.fd, TCSADRAIN, &g_state.saved);
}

// Async-signal-safe.
void EnterModes() {
  if (g_modesOn) return;
  if (g_state.rawActive) tcsetattr(g_state.fd, TCSADRAIN, &g_state.raw);
  WriteAll(g_state.fd, g_state.enter, g_state.enterLength);
  g_modesOn = 1;
}

bool InForeground() { return tcgetpgrp(g_state.fd) == getpgrp(); }

// Async-signal-safe. After a stop: back in the foreground the modes return;
// resumed in the background ("bg") the process stops again, as a read of
// the terminal would stop it, so that the shell's "fg" sends the SIGCONT
// that brings the modes back (a shell sends none to a job already running).
void ResumeOrStopAgain() {
  if (InForeground()) {
    EnterModes();
  } else {
    raise(SIGTTIN);
  }
  g_resumed = 1;
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  LeaveModes();
  // Hand the signal on: the previous handler (a sanitizer's, say) or the
  // default action, which runs when this handler returns.
  sigaction(sig, &g_previous[sig], nullptr);
  raise(sig);
  errno = savedErrno;
}

void OnNotedSignal(int sig) {
  const int savedErrno = errno;
  switch (sig) {
    case SIGWINCH: g_resized = 1; break;
    case SIGCONT: ResumeOrStopAgain(); break;
    case SIGTSTP: {
      LeaveModes();
      struct sigaction stop {};
      stop.sa_handler = SIG_DFL;
      sigemptyset(&stop.sa_mask);
      struct sigaction ours {};
      sigaction(SIGTSTP, &stop, &ours);
      sigset_t unblock;
      sigemptyset(&unblock);
      sigaddset(&unblock, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
      raise(SIGTSTP);  // stops here until SIGCONT
      sigaction(SIGTSTP, &ours, nullptr);
      ResumeOrStopAgain();
      break;
    }
    default: g_endInput = 1; break;
  }
  Wake();
  errno = savedErrno;
}

void InstallHandlers() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnFatalSignal;
  for (int sig : kFatalSignals) sigaction(sig, &action, &g_previous[sig]);
  for (int sig : kEndingSignals) {
    sigaction(sig, nullptr, &g_previous[sig]);
    const bool byDefault = !(g_previous[sig].sa_flags & SA_SIGINFO) && g_previous[sig].sa_handler == SIG_DFL;
    if (byDefault) sigaction(sig, &action, nullptr);
  }
  action.sa_handler = OnNotedSignal;
  action.sa_flags = SA_RESTART;
  for (int sig : kNotedSignals) sigaction(sig, &action, &g_previous[sig]);
}

void RemoveHandlers() {
  if (!g_handlersInstalled) return;
  g_handlersInstalled = false;
  for (int sig : kFatalSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kEndingSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kNotedSignals) sigaction(sig, &g_previous[sig], nullptr);
}

void RestoreAtExit() { LeaveModes(); }

bool Append(char* buffer, std::size_t& length, std::string_view bytes, bool atFront) {
  if (length + bytes.size() > sizeof(Emergency::leave)) return false;
  if (atFront) std::memmove(buffer + bytes.size(), buffer, length);
  std::memcpy(buffer + (atFront ? 0 : length), bytes.data(), bytes.size());
  length += bytes.size();
  return true;
}

// A POSIX terminal: standard input and output, or /dev/tty.
class PosixTty final : public Tty {
 public:
  PosixTty(int in, int out, bool owned) : in_(in), out_(out), owned_(owned) {}
  ~PosixTty() override;

  TerminalFacts Facts() const override { return ReadTerminfo(in_); }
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
  bool SetRawMode();
  int in_, out_;
  bool owned_;
  bool restored_ = false;
};

}  // namespace

std::unique_ptr<Tty> Tty::Open(std::string& whyNot) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    return std::make_unique<PosixTty>(STDIN_FILENO, STDOUT_FILENO, false);
  }
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    whyNot = "no terminal to run in (standard input and output are not a terminal, and /dev/tty cannot be opened)";
    return nullptr;
  }
  return std::make_unique<PosixTty>(fd, fd, true);
}

PosixTty::~PosixTty() {
  Restore();
  if (owned_) close(in_);
}

std::string PosixTty::EnterRawMode() {
  if (SetRawMode()) return {};
  return "cannot put the terminal into raw mode";
}

bool PosixTty::SetRawMode() {
  termios saved{};
  if (tcgetattr(out_, &saved) != 0) return false;
  int wake[2];
  if (pipe(wake) != 0) return false;
  for (int fd : wake) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_state = Emergency{};
  g_state.fd = out_;
  g_state.saved = saved;
  g_state.raw = raw;
  g_state.rawActive = true;
  g_state.wakeRead = wake[0];
  g_state.wakeWrite = wake[1];
  g_endInput = 0;
  g_resized = 0;
  g_resumed = 0;
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit(RestoreAtExit);
  }
  InstallHandlers();
  // Undo first, then do: a signal in between finds the way back ready.
  g_modesOn = 1;
  if (tcsetattr(out_, TCSADRAIN, &raw) != 0) {
    Restore();
    return false;
  }
  restored_ = false;
  return true;
}

void PosixTty::PushMode(std::string_view on, std::string_view off) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const bool fits =
      Append(g_state.leave, g_state.leaveLength, off, true) && Append(g_state.enter, g_state.enterLength, on, false);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fits) Write(on);
}

void PosixTty::Restore() {
  if (restored_) return;
  restored_ = true;
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  LeaveModes();
  RemoveHandlers();
  g_state.rawActive = false;
  g_state.leaveLength = g_state.enterLength = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  for (int* fd : {&g_state.wakeRead, &g_state.wakeWrite}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

TtySize PosixTty::Size() const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0) return TtySize{};
  // A terminal that does not know its size (0 x 0, as some pseudo-terminals
  // start out) is taken to be the PC's size rather than too small for any.
  if (ws.ws_col == 0 || ws.ws_row == 0) return TtySize{kCols, kRows, 0, 0};
  return TtySize{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

SignalEvents PosixTty::TakeSignalEvents() {
  char drain[64];
  while (g_state.wakeRead >= 0 && read(g_state.wakeRead, drain, sizeof drain) > 0) {
  }
  SignalEvents events;
  events.endInput = g_endInput != 0;
  events.resized = g_resized != 0;
  events.resumed = g_resumed != 0;
  g_resized = 0;
  g_resumed = 0;
  return events;
}

void PosixTty::Write(std::string_view bytes) {
  if (g_modesOn) WriteAll(out_, bytes.data(), bytes.size());
}

InputWait PosixTty::WaitForInput(long long timeoutMs, bool signalsToo) {
  pollfd fds[2] = {{in_, POLLIN, 0}, {g_state.wakeRead, POLLIN, 0}};
  const int ready = poll(fds, signalsToo ? 2 : 1, static_cast<int>(std::max(0LL, timeoutMs)));
  if (ready < 0) return errno == EINTR ? InputWait::kSignal : InputWait::kEnded;
  if (ready == 0) return InputWait::kTimeout;
  if (fds[0].revents & POLLIN) return InputWait::kInput;
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return InputWait::kEnded;
  return InputWait::kSignal;
}

std::optional<std::string> PosixTty::Read() {
  char buffer[4096];
  const ssize_t n = read(in_, buffer, sizeof buffer);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::string();
  return std::nullopt;
}

bool PosixTty::HungUp() {
  pollfd fd{in_, 0, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace pc::term
