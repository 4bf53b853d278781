// The desktop window, checked against the headless frame images. Runs on
// the display in DISPLAY, or on a private Xvfb server started for the
// test when there is none; skipped when neither can be had.
#include "platform/backends/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "cardtest/cardtest.h"
#include "globals/globals.h"
#include "platform/frame_image.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "support/testenv.h"
#include "vsptest3/mainmenu.h"

// The X11, GL and D-Bus libraries behind SDL keep some allocations until the
// process ends, which the leak checker would report as this program's.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// A private X server for the test run, large enough for the window at
// twice the size.
class Xvfb {
 public:
  // Starts the server and waits up to ten seconds for its display number.
  bool Start(std::string& whyNot) {
    int fds[2];
    if (pipe(fds) != 0) return Fail(whyNot, "no pipe");
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test, however it ends
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string display = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (pid_ < 0 || display.empty()) return Fail(whyNot, "Xvfb did not start");
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    unsetenv("DISPLAY");
  }

 private:
  bool Fail(std::string& whyNot, const char* reason) {
    whyNot = reason;
    Stop();
    return false;
  }
  static std::string ReadDisplayNumber(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0; waited < 10000; waited += 100) {
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fd, &c, 1) != 1) return {};
      if (c == '\n') return number;
      number += c;
    }
    return {};
  }
  pid_t pid_ = -1;
};

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) xvfbStarted_ = xvfb_.Start(whyNoDisplay_);
  }
  static void TearDownTestSuite() {
    if (xvfbStarted_) xvfb_.Stop();
  }
  void SetUp() override {
    std::string whyNot = whyNoDisplay_;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display: " << whyNot;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto backend = pc::MakeWindowBackend(whyNot);
    if (!backend) GTEST_SKIP() << whyNot;
    ResetGlobals();
    pc::InstallBackend(std::move(backend));
    testenv::UseColourDefaults();
  }
  void TearDown() override { testenv::StartSession(); }  // the window goes, a headless PC takes its place

  // Lets the window settle, then reads what it shows.
  static pc::RgbImage Shown() {
    pc::PresentIfChanged();
    std::deque<std::string> keys;
    pc::TheBackend().Poll(100, keys);
    pc::RgbImage picture;
    EXPECT_TRUE(pc::ReadWindowPicture(pc::TheBackend(), picture));
    return picture;
  }

  // The frame image as the window should show it: at 640 x 400, then
  // scaled by the window's whole factor.
  static ::testing::AssertionResult ShowsTheFrame(const pc::RgbImage& shown) {
    pc::RgbImage frame = pc::FrameImage(pc::TheMachine());
    int scale = shown.width / 640;
    if (scale < 1 || shown.width != 640 * scale || shown.height != 400 * scale)
      return ::testing::AssertionFailure() << "window picture " << shown.width << "x" << shown.height;
    int sx = 640 * scale / frame.width, sy = 400 * scale / frame.height;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (shown.At(x, y) != frame.At(x / sx, y / sy))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs, scale " << scale;
    return ::testing::AssertionSuccess();
  }

  static void Keys(std::deque<std::string>& keys) {
    for (int i = 0; i < 10 && pc::TheBackend().Poll(20, keys);) ++i;
  }

  static void PushKey(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }

  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }

  static inline Xvfb xvfb_;
  static inline bool xvfbStarted_ = false;
  static inline std::string whyNoDisplay_ = "DISPLAY is not set and Xvfb is not available";
};

// The main menu as the program draws it, taken from a headless run.
pc::Machine MainMenuScreen() {
  testenv::TempDir dir;
  testenv::InstallColourSetup();
  pc::Headless h = testenv::StartSession();
  pc::Machine shown;
  h.keys.Then([&shown] { shown = pc::TheMachine(); });
  try {
    MainMenu();
  } catch (const pc::InputClosed&) {
  }
  return shown;
}

TEST_F(Window, MainMenuMatchesTheHeadlessFrame) {
  // The headless run replaces the window; a new one shows its screen.
  pc::Machine menu = MainMenuScreen();
  std::string whyNot;
  auto window = pc::MakeWindowBackend(whyNot);
  ASSERT_TRUE(window) << whyNot;
  pc::InstallBackend(std::move(window));
  ASSERT_EQ(pc::ScreenMode::kText, menu.mode);
  pc::TheMachine() = menu;
  pc::MarkChanged();
  pc::RgbImage shown = Shown();
  EXPECT_TRUE(ShowsTheFrame(shown));
  EXPECT_NE(shown.At(0, 0), shown.At(shown.width / 2, shown.height / 2 + 8));
}

TEST_F(Window, CardScreenIsDoubledBothWays) {
  const int places[7][2] = {{0, 0}, {0, 12}, {65, 12}, {127, 12}, {189, 12}, {251, 12}, {165, 110}};
  for (int p = 1; p <= 6; ++p) {
    CardPosition[p][1] = static_cast<std::int16_t>(places[p][0]);
    CardPosition[p][2] = static_cast<std::int16_t>(places[p][1]);
  }
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::SetCgaColors(1, 1);
  for (int p = 1; p <= 6; ++p) DrawCard(p, p);
  pc::Locate(1, 1);
  pc::Print("VESPRAN TESTER ----");
  EXPECT_TRUE(ShowsTheFrame(Shown()));
}

TEST_F(Window, WideModeLinesAreDoubled) {
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  pc::Line(0, 0, 639, 199, 1);
  pc::BoxOutline(20, 10, 620, 180, 1);
  pc::Locate(24, 20);
  pc::Print("press any key to continue...");
  EXPECT_TRUE(ShowsTheFrame(Shown()));
}

TEST_F(Window, KeysArriveAsPcKeyTexts) {
  PushText("a");
  PushText("\xC3\xA9");  // e acute, CP437 130
  PushKey(SDLK_RETURN);
  PushKey(SDLK_ESCAPE);
  PushKey(SDLK_TAB);
  PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_UP);
  PushKey(SDLK_PAGEDOWN);
  PushKey(SDLK_DELETE);
  PushKey(SDLK_F1);
  PushKey(SDLK_F10);
  PushKey(SDLK_KP_4);            // keypad arrow without Num Lock
  PushKey(SDLK_KP_4, KMOD_NUM);  // with Num Lock the digit comes as text
  PushKey(SDLK_LSHIFT);          // no key of its own
  std::deque<std::string> keys;
  Keys(keys);
  const std::deque<std::string> expected = {"a",
                                            "\x82",
                                            "\r",
                                            "\x1b",
                                            "\t",
                                            "\b",
                                            pc::ExtendedKey(pc::kUp),
                                            pc::ExtendedKey(pc::kPgDn),
                                            pc::ExtendedKey(pc::kDel),
                                            pc::ExtendedKey(pc::kF1),
                                            pc::ExtendedKey(pc::kF10),
                                            pc::ExtendedKey(pc::kLeft)};
  EXPECT_EQ(keys, expected);
}

TEST_F(Window, ClosingTheWindowEndsTheInput) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  std::deque<std::string> keys;
  EXPECT_FALSE(pc::TheBackend().Poll(1000, keys));
  EXPECT_FALSE(pc::TheBackend().Poll(0, keys));
}

// Long work looks whether to end without reading keys: a quit (the window
// closed, or SIGTERM, which SDL turns into a quit) ends it; keys typed
// meanwhile stay for the next key wait.
TEST_F(Window, QuitEndsLongWorkAndKeysStayWaiting) {
  PushText("x");
  EXPECT_NO_THROW(pc::CheckDuringWork());
  std::deque<std::string> keys;
  Keys(keys);
  EXPECT_EQ(keys, std::deque<std::string>{"x"});
  raise(SIGTERM);
  EXPECT_THROW(pc::CheckDuringWork(), pc::InputClosed);
}

TEST_F(Window, ToneIsQueuedWithoutWaiting) {
  pc::Tone(1047, 59);
  PushText("x");
  std::deque<std::string> keys;
  EXPECT_TRUE(pc::TheBackend().Poll(0, keys));
  EXPECT_EQ(keys, std::deque<std::string>{"x"});
}

}  // namespace

namespace {

// With no display SDL would fall back to a driver that shows nothing; the
// backend refuses it, so --window says why instead of waiting unseen.
TEST(WindowWithoutDisplay, IsRefusedWithTheReason) {
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = previous ? previous : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string whyNot;
  auto backend = pc::MakeWindowBackend(whyNot);
  if (previous) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  EXPECT_EQ(backend, nullptr);
  EXPECT_NE(whyNot.find("no display"), std::string::npos) << whyNot;
}

}  // namespace
