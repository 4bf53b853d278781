// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend on a real pseudo-terminal: this test plays the
// terminal (answers the DA1 query, types keys, sends signals) and checks
// what the backend wrote and the terminal modes it left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/internal/backends/terminal.h"
#include "platform/internal/machine.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "plot/plot.h"

namespace {

constexpr int kWaitMs = 5000;

class PtyChild {
 public:
  // Runs body in a child process whose controlling terminal is a new
  // 80 x 25 pseudo-terminal; the child exits with body's result.
  // widthPx and heightPx: the pixel size the terminal reports (0: none).
  explicit PtyChild(const std::function<int()>& body, std::string da1Reply = "\x1b[?62;22c", int widthPx = 0,
                    int heightPx = 0)
      : da1Reply_(std::move(da1Reply)) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ws.ws_xpixel = static_cast<unsigned short>(widthPx);
    ws.ws_ypixel = static_cast<unsigned short>(heightPx);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      unsetenv("TMUX");
      unsetenv("STY");
      setenv("TERM", "xterm-256color", 1);
      _exit(body());
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads output until it holds `text` after position `from`.
  bool WaitFor(const std::string& text, std::size_t from = 0) {
    return Pump([&] { return output_.find(text, from) != std::string::npos; });
  }

  // Reads output until the child ends; its wait status.
  int Exit() {
    int status = 0;
    Pump([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    exited_ = true;
    Pump([] { return false; }, 100);
    return status;
  }

  // Closes the terminal, as closing its window does.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  bool Modes(termios& t) const { return tcgetattr(master_, &t) == 0; }
  void Resize(int columns, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

 private:
  bool Pump(const std::function<bool()>& done, int limitMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      // Answer every DA1 query (by default as a VT220 without graphics),
      // unless the test answers itself.
      const std::size_t query = da1Reply_.empty() ? std::string::npos : output_.find("\x1b[c", answered_);
      if (query != std::string::npos) {
        answered_ = query + 3;
        Send(da1Reply_);
      }
    }
    return true;
  }

  std::string da1Reply_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string output_;
  std::size_t answered_ = 0;
};

bool RawModes(const termios& t) { return !(t.c_lflag & (ECHO | ICANON)) && (t.c_lflag & ISIG); }
bool CookedModes(const termios& t) { return (t.c_lflag & ECHO) && (t.c_lflag & ICANON); }

// Starts the backend, shows a screen with "Hello" at the top-left and
// collects keys until `count` arrived or input ended; then shuts down and
// reports the keys and the echo mode on the restored terminal.
int RunBackend(std::size_t count, pc::ScreenMode mode = pc::ScreenMode::kText) {
  std::string why;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
  if (!backend) return 10;
  pc::Machine m;
  const std::string hello = "Hello";
  for (std::size_t i = 0; i < hello.size(); ++i) m.text[i].ch = static_cast<std::uint8_t>(hello[i]);
  m.mode = mode;
  if (mode == pc::ScreenMode::kCga320) {
    m.gfxWidth = 320;
    m.pixels[0] = 1;
  }
  backend->Present(m);
  std::deque<std::string> keys;
  bool open = true;
  for (int tries = 0; open && keys.size() < count && tries < 500; ++tries) open = backend->Poll(100, keys);
  backend->Shutdown();
  std::string report = open ? "\r\nKEYS:" : "\r\nENDED:";
  for (const std::string& k : keys) {
    for (unsigned char c : k) report += std::to_string(c) + ",";
  }
  termios t{};
  tcgetattr(STDIN_FILENO, &t);
  report += CookedModes(t) ? " COOKED\r\n" : " RAW\r\n";
  if (write(STDOUT_FILENO, report.data(), report.size()) < 0) return 11;
  return 0;
}

TEST(TerminalOnPty, KeysArriveAndEveryModeIsUndone) {
  PtyChild child([] { return RunBackend(3); });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  termios t{};
  ASSERT_TRUE(child.Modes(t));
  EXPECT_TRUE(RawModes(t));
  child.Send("\x1b[B");
  child.Send("x\xc3\xa9");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& out = child.Output();
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  const std::size_t report = out.find("KEYS:");
  ASSERT_NE(report, std::string::npos) << out;
  EXPECT_EQ(out.compare(report, 25, "KEYS:0,80,120,130, COOKED"), 0) << out.substr(report);
  const std::size_t leave = out.rfind("\x1b[?1049l", report);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h", out.find("Hello")), std::string::npos);
}

TEST(TerminalOnPty, SigtermEndsInputAndRestores) {
  PtyChild child([] { return RunBackend(100); });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  kill(child.Pid(), SIGTERM);
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.Output().find("ENDED: COOKED"), std::string::npos) << child.Output();
}

TEST(TerminalOnPty, OtherEndingSignalsRestoreTheTerminalThenEnd) {
  for (int sig : {SIGUSR1, SIGALRM, SIGXCPU}) {
    PtyChild child([] { return RunBackend(100); });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Hello"));
    kill(child.Pid(), sig);
    const int status = child.Exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    const std::size_t frame = child.Output().find("Hello");
    EXPECT_NE(child.Output().find("\x1b[?1049l", frame), std::string::npos) << sig;
    termios t{};
    ASSERT_TRUE(child.Modes(t));
    EXPECT_TRUE(CookedModes(t)) << sig;
  }
}

TEST(TerminalOnPty, CrashRestoresTheTerminalThenDies) {
  PtyChild child([] {
    std::string why;
    std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
    if (!backend) return 10;
    pc::Machine m;
    m.text[0].ch = 'Z';
    backend->Present(m);
    raise(SIGABRT);
    return 12;
  });
  ASSERT_TRUE(child.Started());
  const int status = child.Exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const std::string& out = child.Output();
  const std::size_t frame = out.find('Z');
  ASSERT_NE(frame, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l", frame), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h", frame), std::string::npos);
}

TEST(TerminalOnPty, AnEscapingExceptionIsReportedOnTheRestoredTerminal) {
  // noexcept: the exception ends the child here, not in the test framework.
  PtyChild child([]() noexcept {
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    return pc::RunProgram(1, argv, name, [] {
      pc::TheMachine().text[0].ch = 'Z';
      pc::MarkChanged();
      pc::PresentIfChanged();
      throw std::runtime_error("the fault's own words");
    });
  });
  ASSERT_TRUE(child.Started());
  const int status = child.Exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const std::string& out = child.Output();
  const std::size_t leave = out.find("\x1b[?1049l", out.find('Z'));
  ASSERT_NE(leave, std::string::npos) << out;
  EXPECT_NE(out.find("the fault's own words", leave), std::string::npos) << out;
}

// The backend as a job in its own foreground process group under a small
// job-control "shell": started, and waited for until Ctrl-Z stops it, the
// shell then taking the terminal back. Gives the job, or 0 when it did not stop.
pid_t StartJobUntilItStops() {
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    while (tcgetpgrp(STDIN_FILENO) != getpid()) usleep(1000);
    signal(SIGTTOU, SIG_DFL);
    _exit(RunBackend(1));
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  waitpid(job, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) return 0;
  tcsetpgrp(STDIN_FILENO, getpgrp());
  return job;
}

// The shell's "fg": the terminal to the job, which goes on; its exit status.
int BringToForeground(pid_t job) {
  tcsetpgrp(STDIN_FILENO, job);
  kill(-job, SIGCONT);
  int status = 0;
  waitpid(job, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 23;
}

bool Say(const char* text) { return write(STDOUT_FILENO, text, std::strlen(text)) >= 0; }

// Ctrl-Z as a shell sees it: the job stops, the shell reads "fg" and gives
// the terminal back.
int ShellWithOneJob() {
  const pid_t job = StartJobUntilItStops();
  if (job == 0) return 20;
  if (!Say("\r\nJOB-STOPPED\r\n")) return 21;
  char line[16];
  if (read(STDIN_FILENO, line, sizeof line) <= 0) return 22;  // "fg"
  return BringToForeground(job);
}

TEST(TerminalOnPty, CtrlZRestoresAndResumeRepaints) {
  // A terminal that answers no query: an answer still unread at Ctrl-Z
  // would be read by the shell's "fg" line instead.
  PtyChild child(ShellWithOneJob, "");
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  const std::size_t firstFrame = child.Output().find("Hello");
  child.Send("\x1a");
  ASSERT_TRUE(child.WaitFor("JOB-STOPPED")) << child.Output();
  termios t{};
  ASSERT_TRUE(child.Modes(t));
  EXPECT_TRUE(CookedModes(t));
  const std::size_t stop = child.Output().find("JOB-STOPPED");
  EXPECT_NE(child.Output().find("\x1b[?1049l", firstFrame), std::string::npos);
  child.Send("fg\n");
  ASSERT_TRUE(child.WaitFor("Hello", stop)) << child.Output();
  ASSERT_TRUE(child.Modes(t));
  EXPECT_TRUE(RawModes(t));
  EXPECT_NE(child.Output().find("\x1b[?1049h", stop), std::string::npos);
  child.Send("q");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.Output().find("KEYS:113, COOKED", stop), std::string::npos) << child.Output();
}

// Ctrl-Z, "bg", "fg": resumed without the terminal, the job stops again;
// the shell's "fg" then brings it back. Returns 24 when the job went on
// running in the background instead.
int ShellWithOneJobPutInTheBackground() {
  const pid_t job = StartJobUntilItStops();
  if (job == 0) return 20;
  kill(-job, SIGCONT);  // "bg"
  bool stoppedAgain = false;
  int status = 0;
  for (int i = 0; i < 300 && !stoppedAgain; ++i) {
    stoppedAgain = waitpid(job, &status, WUNTRACED | WNOHANG) == job && WIFSTOPPED(status);
    if (!stoppedAgain) usleep(10000);
  }
  if (!stoppedAgain) return 24;
  if (!Say("\r\nJOB-STOPPED-AGAIN\r\n")) return 21;
  return BringToForeground(job);
}

TEST(TerminalOnPty, ResumedInTheBackgroundStopsUntilForeground) {
  PtyChild child(ShellWithOneJobPutInTheBackground, "");
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  child.Send("\x1a");
  ASSERT_TRUE(child.WaitFor("JOB-STOPPED-AGAIN")) << child.Output();
  const std::size_t stop = child.Output().find("JOB-STOPPED-AGAIN");
  ASSERT_TRUE(child.WaitFor("Hello", stop)) << child.Output();
  termios t{};
  ASSERT_TRUE(child.Modes(t));
  EXPECT_TRUE(RawModes(t));
  child.Send("q");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.Output().find("KEYS:113, COOKED", stop), std::string::npos) << child.Output();
}

// A terminal left in non-blocking mode (by whatever ran before) refuses
// bytes while it is busy; every frame still arrives whole.
TEST(TerminalOnPty, FramesArriveWholeOnANonBlockingTerminal) {
  constexpr int kFrames = 40;
  PtyChild child([] {
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    std::string why;
    std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
    if (!backend) return 10;
    pc::Machine m;
    for (int frame = 0; frame < kFrames; ++frame) {
      for (pc::Cell& cell : m.text) {
        cell.ch = static_cast<std::uint8_t>(frame + 1 == kFrames ? 'Z' : 0xB0 + frame % 3);
        cell.fg = static_cast<std::uint8_t>(frame % 16);
      }
      backend->Present(m);
    }
    backend->Shutdown();
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) & ~O_NONBLOCK);
    const char done[] = "\r\nFRAMES-DONE\r\n";
    return write(STDOUT_FILENO, done, sizeof done - 1) < 0 ? 11 : 0;
  });
  ASSERT_TRUE(child.Started());
  usleep(300000);  // the terminal is slow to read: its buffer fills up
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& out = child.Output();
  ASSERT_NE(out.find("FRAMES-DONE"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'Z'), pc::kRows * pc::kCols);
}

TEST(TerminalOnPty, ATerminalWithoutASizeIsTakenToBe80By25) {
  PtyChild child([] { return RunBackend(1); });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  child.Resize(0, 0);
  const std::size_t resized = child.Output().size();
  ASSERT_TRUE(child.WaitFor("Hello", resized)) << child.Output();
  EXPECT_EQ(child.Output().find("Please enlarge"), std::string::npos);
  child.Send("q");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.Output().find("KEYS:113, COOKED"), std::string::npos) << child.Output();
}

TEST(TerminalOnPty, ResizeShowsTheNoticeThenRepaints) {
  PtyChild child([] { return RunBackend(1); });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  child.Resize(60, 20);
  ASSERT_TRUE(child.WaitFor("(now 60 x 20)")) << child.Output();
  const std::size_t notice = child.Output().find("(now 60 x 20)");
  child.Resize(100, 30);
  ASSERT_TRUE(child.WaitFor("Hello", notice)) << child.Output();
  child.Send("q");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalOnPty, GraphicsGoOutAsThePictureTheTerminalOffers) {
  struct Case {
    const char* reply;
    const char* picture;
  };
  const Case cases[] = {
      {"\x1b[?62;4;22c", "\x1bPq\"1;1;640;384"},                  // sixel in DA1
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T,f=24,i=1"},  // kitty graphics
      {"\x1b[?62;22c", "\xe2\xa0\x81"},                           // neither: braille
  };
  for (const Case& c : cases) {
    PtyChild child([] { return RunBackend(1, pc::ScreenMode::kCga320); }, c.reply);
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(child.WaitFor(c.picture)) << c.picture;
    child.Send("q");
    const int status = child.Exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.picture;
  }
}

// xterm answers no cell-size query; its pixels come from the window-size
// ioctl (800 x 500 for 80 x 25 cells of 10 x 20): the image covers 80
// columns and 24 rows.
TEST(TerminalOnPty, SixelIsSizedFromTheTerminalsPixelsWhenTheCellSizeIsNotAnswered) {
  PtyChild child([] { return RunBackend(1, pc::ScreenMode::kCga320); }, "\x1b[?63;4;22c", 804, 504);
  ASSERT_TRUE(child.Started());
  EXPECT_TRUE(child.WaitFor("\x1bPq\"1;1;800;480"));
  child.Send("q");
  const int status = child.Exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The plot screen of a trial data file drawn by the terminal backend, until
// a key is typed at it.
int PlotScreen() {
  char dir[] = "/tmp/vesp-plot-XXXXXX";
  if (!mkdtemp(dir)) return 10;
  const std::string file = std::string(dir) + "/KN000001.007";
  const std::string lines = " 1  1  3  3  1  5 \r\n 1  2 -1  2 -1  5 \r\n 1  3  5  7  1  5 \r\n";
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return 11;
    close(fd);
  }
  std::string why;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
  if (!backend) return 12;
  pc::InstallBackend(std::move(backend));
  DrawPlot(file, 3, 10, 0, "Psychokinesis");
  unlink(file.c_str());
  rmdir(dir);
  pc::TheBackend().Shutdown();
  return 0;
}

// The plot screen's picture goes out once, whole, as one sixel image.
TEST(TerminalOnPty, ThePlotScreenSendsOneSixelFrame) {
  PtyChild child(PlotScreen, "\x1b[?62;4;22c");
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("\x1bPq"));
  const std::size_t image = child.Output().find("\x1bPq");
  ASSERT_TRUE(child.WaitFor("\x1b\\", image));
  child.Send(" ");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& out = child.Output();
  int images = 0;
  for (std::size_t at = out.find("\x1bPq"); at != std::string::npos; at = out.find("\x1bPq", at + 1)) ++images;
  EXPECT_EQ(images, 1);
}

// xterm refuses a sixel image larger than its limit, which it reports to
// the graphics size query: 80 x 25 cells of 13 x 27 pixels, a limit of
// 1000 x 1000, so the image covers 76 columns (988 pixels) from the third
// column, and all 24 rows above the last (648 pixels). Where the limit
// leaves no room for the screen's 200 rows, the braille cells show it.
TEST(TerminalOnPty, SixelStaysWithinTheTerminalsGraphicsLimit) {
  struct Case {
    const char* replies;
    const char* shown;
  };
  const Case cases[] = {
      {"\x1b[?2;0;1000;1000S\x1b[?63;4;22c", "\x1b[1;3H\x1bPq\"1;1;988;648"},
      {"\x1b[?2;0;1000;150S\x1b[?63;4;22c", "\xe2\xa0\x81"},
      {"\x1b[?2;3;0S\x1b[?63;4;22c", "\x1b[1;1H\x1bPq\"1;1;1040;648"},  // a failure: no limit
  };
  for (const Case& c : cases) {
    PtyChild child([] { return RunBackend(1, pc::ScreenMode::kCga320); }, c.replies, 80 * 13 + 4, 25 * 27 + 4);
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(child.WaitFor(c.shown)) << c.replies;
    EXPECT_EQ(child.Output().find("\x1b_Ga=T"), std::string::npos) << "no kitty image: " << c.replies;
    child.Send("q");
    const int status = child.Exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.replies;
  }
}

// A terminal that cannot place its cursor gets no screen at all: the
// backend refuses before it writes anything, with the reason. An entry
// with fewer than eight colours is shown in monochrome: no colour at all,
// the grounds by reverse video.
int BackendUnder(const char* term) {
  setenv("TERM", term, 1);
  std::string why;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
  if (!backend) {
    const std::string report = "REFUSED: " + why + "\r\n";
    return write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 11 : 3;
  }
  pc::Machine m;
  m.text[0] = pc::Cell{'A', 0, 7, false};   // black on light grey
  m.text[1] = pc::Cell{'B', 14, 1, false};  // yellow on blue
  backend->Present(m);
  backend->Shutdown();
  return 0;
}

TEST(TerminalOnPty, DumbTerminalsAreRefusedAndFewColoursAreMonochrome) {
  {
    PtyChild child([] { return BackendUnder("dumb"); });
    ASSERT_TRUE(child.Started());
    const int status = child.Exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(child.Output().rfind("REFUSED: this terminal (TERM=dumb) cannot place its cursor", 0), 0u)
        << child.Output();
  }
  {
    PtyChild child([] { return BackendUnder("vt100"); });  // no colours in its entry
    ASSERT_TRUE(child.Started());
    const int status = child.Exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.Output();
    const std::string& output = child.Output();
    const std::string out = output.substr(output.find("\x1b[c") + 3);  // after the queries
    EXPECT_NE(out.find("\x1b[7mA"), std::string::npos) << "reverse video for the light ground";
    for (const char* colour : {"[30", "[31", "[34", "[43", "[44", "[47", "38;", "48;", "[93", ";93", ";44", ";47"})
      EXPECT_EQ(out.find(colour), std::string::npos) << colour;
  }
}

// A text screen full of X, then a graphics screen: the frame that brings
// the picture clears the old text before the image, which is placed in
// front of the text.
int TextThenPicture() {
  std::string why;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
  if (!backend) return 10;
  pc::Machine m;
  for (pc::Cell& cell : m.text) cell.ch = 'X';
  backend->Present(m);
  if (write(STDOUT_FILENO, "<<", 2) != 2) return 11;
  m.mode = pc::ScreenMode::kCga320;
  m.gfxWidth = 320;
  m.pixels.assign(320 * 200, 3);
  backend->Present(m);
  if (write(STDOUT_FILENO, ">>", 2) != 2) return 11;
  std::deque<std::string> keys;
  for (int tries = 0; keys.empty() && tries < 50; ++tries) backend->Poll(100, keys);
  backend->Shutdown();
  return 0;
}

TEST(TerminalOnPty, KittyPictureReplacesTheOldTextInOneFrame) {
  PtyChild child(TextThenPicture, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c");
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor(">>"));
  const std::string& out = child.Output();
  const std::size_t from = out.find("<<"), to = out.find(">>");
  ASSERT_LT(from, to);
  const std::string frame = out.substr(from + 2, to - from - 2);
  const std::size_t clear = frame.find("\x1b[2J"), image = frame.find("\x1b_Ga=T");
  ASSERT_NE(clear, std::string::npos);
  ASSERT_NE(image, std::string::npos);
  EXPECT_LT(clear, image);
  EXPECT_EQ(frame.find('X'), std::string::npos);
  EXPECT_EQ(frame.find("z=-"), std::string::npos);  // not behind the text
  child.Send("q");
  const int status = child.Exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Long work that looks every millisecond whether to end, for at most five
// seconds; the job's exit status is 40 when the five seconds ran out.
bool g_workTimedOut = false;

void LongWork() {
  const std::string working = "WORKING";
  for (std::size_t i = 0; i < working.size(); ++i) pc::TheMachine().text[i].ch = static_cast<std::uint8_t>(working[i]);
  pc::MarkChanged();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    pc::CheckDuringWork();
    usleep(1000);
  }
  g_workTimedOut = true;
}

// A job-control shell that outlives its terminal (it ignores SIGHUP) runs
// the long work as its foreground job. Gives 0 when the job ended by
// itself, 30 when it stopped instead, 31 when it never started.
int ShellThatOutlivesItsTerminal() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    while (tcgetpgrp(STDIN_FILENO) != getpid()) usleep(1000);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTTOU, SIG_DFL);
    char name[] = "job";
    char* argv[] = {name, nullptr};
    const int status = pc::RunProgram(1, argv, name, LongWork);
    _exit(g_workTimedOut ? 40 : status);
  }
  if (job < 0) return 31;
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  waitpid(job, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(job, SIGKILL);
    return 30;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 40 ? 0 : WEXITSTATUS(status);
}

// The terminal closed while the program works, under a shell that stays
// (it ignores SIGHUP): the work ends at its next look, and the program
// neither stops nor runs on.
TEST(TerminalOnPty, ClosedTerminalEndsLongWorkWithoutStoppingIt) {
  PtyChild child(ShellThatOutlivesItsTerminal);
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("WORKING"));
  child.HangUp();
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Shows "Hello" and the keys taken so far ("K1", "K2"), takes two keys,
// shows a graphics screen, takes one more; reports the keys.
int TextThenGraphics() {
  std::string why;
  std::unique_ptr<pc::Backend> backend = pc::MakeTerminalBackend(why);
  if (!backend) return 10;
  pc::Machine m;
  const std::string hello = "Hello";
  for (std::size_t i = 0; i < hello.size(); ++i) m.text[i].ch = static_cast<std::uint8_t>(hello[i]);
  backend->Present(m);
  std::deque<std::string> keys;
  auto take = [&](std::size_t count) {
    for (int tries = 0; keys.size() < count && tries < 500; ++tries) {
      const std::size_t before = keys.size();
      if (!backend->Poll(100, keys)) return false;
      if (keys.size() == before || m.mode != pc::ScreenMode::kText) continue;
      m.text[6].ch = 'K';
      m.text[7].ch = static_cast<std::uint8_t>('0' + std::min<std::size_t>(keys.size(), 9));
      backend->Present(m);
    }
    return keys.size() >= count;
  };
  if (!take(2)) return 12;
  m.mode = pc::ScreenMode::kCga320;
  m.gfxWidth = 320;
  m.pixels[0] = 1;
  backend->Present(m);
  if (!take(3)) return 13;
  backend->Shutdown();
  std::string report = "\r\nKEYS:";
  for (const std::string& k : keys) report += k == "\x1b" ? "ESC," : k + ",";
  report += "\r\n";
  return write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 11 : 0;
}

// The first screen goes out before the terminal has answered anything;
// the answers are taken when they come, among typed keys (a lone Escape
// included), and the graphics screen shows what they offer.
TEST(TerminalOnPty, TheFirstScreenComesBeforeTheAnswers) {
  PtyChild child(TextThenGraphics, "");
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello")) << "no screen while the terminal has not answered";
  ASSERT_NE(child.Output().find("\x1b[c"), std::string::npos) << "the queries were not sent";
  child.Send("\x1b");
  ASSERT_TRUE(child.WaitFor("K1")) << "a lone Escape did not arrive";
  child.Send("a\x1b[?62;4;22c");
  const std::size_t before = child.Output().size();
  EXPECT_TRUE(child.WaitFor("\x1bPq\"1;1;640;384", before)) << "the graphics screen is not the offered sixel";
  child.Send("q");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.Output().find("KEYS:ESC,a,q,"), std::string::npos) << child.Output().substr(before);
}

// A terminal that never answers: text and keys at once, the graphics
// screen after its wait, as braille cells.
TEST(TerminalOnPty, ATerminalThatNeverAnswersStillGetsGraphics) {
  PtyChild child(TextThenGraphics, "");
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor("Hello"));
  child.Send("xy");
  EXPECT_TRUE(child.WaitFor("\xe2\xa0\x81")) << "no braille picture";
  child.Send("z");
  const int status = child.Exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.Output().find("KEYS:x,y,z,"), std::string::npos);
}

}  // namespace
