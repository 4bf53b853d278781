// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window, checked against the headless frame images. Runs on
// the display in DISPLAY, or on a private Xvfb server started for the
// test when there is none; skipped when neither can be had.
#include "platform/internal/backends/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/frame_image.h"
#include "platform/internal/machine.h"
#include "platform/internal/png.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "support/testenv.h"
#include "support/window_screens.h"

using testenv::DrawCardScreen;
using testenv::DrawPlotFrame;
using testenv::DrawTextScreen;
using testenv::MainMenuScreen;

// The X11, GL and D-Bus libraries behind SDL keep some allocations until the
// process ends, which the leak checker would report as this program's.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer looks for.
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
      // -noreset: a server that resets when its last client leaves refuses
      // the next test's window while it does.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset",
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
    pc::InstallBackend(std::move(backend));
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

  // The frame image as the window should show it at the given size.
  static ::testing::AssertionResult ShowsTheFrameAt(const pc::RgbImage& shown, int width, int height) {
    return testenv::ShowsFrameAt(shown, pc::FrameImage(pc::TheMachine()), width, height);
  }

  static SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 256; ++id)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    return nullptr;
  }

  // Sets the window's size and lets it take it; false when it did not.
  static bool ResizeWindow(int width, int height) {
    SDL_Window* window = TheWindow();
    if (!window) return false;
    SDL_SetWindowSize(window, width, height);
    std::deque<std::string> keys;
    int w = 0, h = 0;
    for (int i = 0; i < 50 && (w != width || h != height); ++i) {
      pc::TheBackend().Poll(20, keys);
      SDL_GetWindowSize(window, &w, &h);
    }
    pc::TheBackend().Poll(50, keys);
    return w == width && h == height;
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
  const pc::PictureSize size = pc::FitPicture(pc::ScreenMode::kText, shown.width, shown.height);
  EXPECT_EQ(shown.width * 3, shown.height * 4);
  EXPECT_TRUE(ShowsTheFrameAt(shown, size.width, size.height));
  EXPECT_NE(shown.At(0, 0), shown.At(shown.width / 2, shown.height / 2 + 8));
}

// Every screen, the text screen too, fills a 4:3 picture, a whole multiple
// of 320 x 240 (the largest that fits), or the largest 4:3 size below
// 640 x 480.
struct FourThreeCase {
  int windowWidth, windowHeight;
  int pictureWidth, pictureHeight;
};

class FourThree : public Window, public ::testing::WithParamInterface<FourThreeCase> {};

TEST_P(FourThree, GraphicsFillTheShapeOfTheMonitor) {
  const FourThreeCase& c = GetParam();
  ASSERT_TRUE(ResizeWindow(c.windowWidth, c.windowHeight));
  for (void (*draw)() : {DrawTextScreen, DrawCardScreen, DrawPlotFrame}) {
    draw();
    const pc::RgbImage shown = Shown();
    EXPECT_TRUE(ShowsTheFrameAt(shown, c.pictureWidth, c.pictureHeight));
    EXPECT_NEAR(shown.width * 3.0 / 4.0, shown.height, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, FourThree,
                         ::testing::Values(FourThreeCase{640, 480, 640, 480},      // the 640 mode's pixels 1 x 2.4
                                           FourThreeCase{1280, 960, 1280, 960},    // 2 x 4.8 (4 x 4.8 in 320 mode)
                                           FourThreeCase{1600, 1200, 1600, 1200},  // 320 mode 5 x 6, exactly
                                           FourThreeCase{1000, 700, 640, 480},     // 960 x 720 is too tall
                                           FourThreeCase{1400, 740, 960, 720},
                                           FourThreeCase{1100, 900, 960, 720}));  // not 640 x 400 for text

// At 640 x 480 each of the 200 rows takes two or three pixel rows, in the
// repeating run 2, 3, 2, 3, 2: no row is a single pixel row, none is
// taller than its neighbours by more than one.
TEST_F(Window, RowsAreSpreadEvenly) {
  ASSERT_TRUE(ResizeWindow(640, 480));
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  for (int y = 0; y < 200; y += 2) pc::Line(0, y, 639, y, 1);  // every other row white
  const pc::RgbImage shown = Shown();
  ASSERT_EQ(shown.height, 480);
  std::vector<int> heights;
  for (int y = 0, run = 1; y < shown.height; ++y, ++run) {
    if (y + 1 == shown.height || shown.At(0, y + 1) != shown.At(0, y)) {
      heights.push_back(run);
      run = 0;
    }
  }
  ASSERT_EQ(heights.size(), 200u);
  const int pattern[5] = {2, 3, 2, 3, 2};
  for (std::size_t i = 0; i < heights.size(); ++i) EXPECT_EQ(heights[i], pattern[i % 5]) << "row " << i;
}

// The picture as ImageMagick scales the headless golden image, its black
// made the background blue:
//   convert card_screen.png -fill '#0000AA' -opaque '#000000'
//     -sample 1280x960! window_card_screen.png
// centred, with the background colour all around.
TEST_F(Window, CardScreenMatchesTheGoldenImageAtFourToThree) {
  ASSERT_TRUE(ResizeWindow(1400, 1000));
  pc::RgbImage golden;
  ASSERT_TRUE(pc::ReadPngFile(std::string(VESP_SOURCE_DIR) + "/tests/golden/window_card_screen.png", golden));
  DrawCardScreen();
  pc::Locate(24, 31);
  pc::Print("ESC-Exit");
  const char* names[5] = {"Cross", "Square", "Lines", "Star", "Circle"};
  const int columns[5] = {2, 10, 18, 26, 33};
  for (int i = 0; i < 5; ++i) {
    pc::Locate(12, columns[i]);
    pc::Print(names[i]);
  }
  pc::Locate(24, 1);
  pc::Print("Trial 1 Card 1 ");
  pc::Locate(1, 21);
  pc::Print("Clairvoyance Test");
  EXPECT_TRUE(Shown() == golden);
  pc::RgbImage whole;
  ASSERT_TRUE(pc::ReadWindowPicture(pc::TheBackend(), whole, true));
  ASSERT_EQ(whole.width, 1400);
  ASSERT_EQ(whole.height, 1000);
  const std::uint32_t blue = pc::kPcPalette[1];
  for (int y : {0, 19, 980, 999})
    for (int x = 0; x < whole.width; x += 7) ASSERT_EQ(whole.At(x, y), blue) << x << ", " << y;
  for (int x : {0, 59, 1340, 1399})
    for (int y = 0; y < whole.height; y += 7) ASSERT_EQ(whole.At(x, y), blue) << x << ", " << y;
  EXPECT_EQ(whole.At(60, 20), golden.At(0, 0));
}

// A window smaller than the screen shows all of it, shrunk by a fraction:
// at 700 x 380 the text screen is 506 x 380 (4:3), each of its 25 rows (the
// banner and the key legend among them) still there with the colours
// they have at full size.
TEST_F(Window, ScalesDownToShowTheWholeScreen) {
  pc::Machine menu = MainMenuScreen();
  std::string whyNot;
  auto window = pc::MakeWindowBackend(whyNot);
  ASSERT_TRUE(window) << whyNot;
  pc::InstallBackend(std::move(window));
  ASSERT_TRUE(ResizeWindow(700, 380));
  pc::TheMachine() = menu;
  pc::MarkChanged();
  const pc::RgbImage shown = Shown();
  ASSERT_EQ(shown.width, 506);
  ASSERT_EQ(shown.height, 380);
  const pc::RgbImage frame = pc::FrameImage(pc::TheMachine());
  // Mean colour of rows [y0, y1) of an image, per channel.
  auto mean = [](const pc::RgbImage& image, double y0, double y1, int shift) {
    double sum = 0;
    int count = 0;
    for (int y = static_cast<int>(std::ceil(y0)); y < static_cast<int>(y1); ++y)
      for (int x = 0; x < image.width; ++x, ++count) sum += (image.At(x, y) >> shift) & 0xFF;
    return sum / count;
  };
  for (int row = 0; row < 25; ++row) {
    for (int shift : {0, 8, 16}) {
      // The middle of the row's band, away from the blend with its neighbours.
      const double expected = mean(frame, row * 16 + 2, row * 16 + 14, shift);
      const double seen = mean(shown, (row * 16 + 2) * 0.95, (row * 16 + 14) * 0.95, shift);
      EXPECT_NEAR(seen, expected, 24) << "row " << row + 1;
    }
  }
}

TEST_F(Window, HasAMinimumSize) {
  SDL_Window* window = TheWindow();
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, 100, 80);
  int w = 0, h = 0;
  SDL_GetWindowMinimumSize(window, &w, &h);
  EXPECT_GE(w, 320);
  EXPECT_GE(h, 240);
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_GE(w, 320);
  EXPECT_GE(h, 240);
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

// The close of the terminal the window was started from (SIGHUP) ends
// the input as the window's close does, so the program closes its session
// instead of being killed.
TEST_F(Window, HangUpEndsTheInput) {
  ASSERT_EQ(raise(SIGHUP), 0);
  std::deque<std::string> keys;
  EXPECT_FALSE(pc::TheBackend().Poll(1000, keys));
  EXPECT_TRUE(pc::TheBackend().InputEnded());
  EXPECT_THROW(pc::CheckDuringWork(), pc::InputClosed);
}

// Under nohup (SIGHUP ignored) the window outlives its terminal.
TEST_F(Window, IgnoredHangUpStaysIgnored) {
  testenv::StartSession();  // the fixture's window goes, giving SIGHUP back
  signal(SIGHUP, SIG_IGN);
  std::string whyNot;
  auto window = pc::MakeWindowBackend(whyNot);
  ASSERT_TRUE(window) << whyNot;
  pc::InstallBackend(std::move(window));
  ASSERT_EQ(raise(SIGHUP), 0);
  std::deque<std::string> keys;
  EXPECT_TRUE(pc::TheBackend().Poll(100, keys));
  EXPECT_FALSE(pc::TheBackend().InputEnded());
  signal(SIGHUP, SIG_DFL);
}

// The ALSA driver on a machine without a sound card: the tone is silent
// and nothing reaches stderr (the sound library would print its errors
// there, line after line). With a card the tone plays, just as quietly.
TEST_F(Window, NoSoundDeviceMeansASilentToneAndNoMessages) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  testenv::TempDir dir;
  const std::string path = dir / "stderr.txt";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  pc::Tone(440, 50);
  pc::Tone(880, 50);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream written(path);
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "");
  PushText("x");
  std::deque<std::string> keys;
  EXPECT_TRUE(pc::TheBackend().Poll(0, keys));
  EXPECT_EQ(keys, std::deque<std::string>{"x"});
}

// The installer's end: its closing box stays in the window until a key or
// the window's close; other programs close the window at once.
std::atomic<bool> eventSent{false};
std::atomic<Uint32> eventToSend{SDL_KEYDOWN};

Uint32 SendEvent(Uint32, void*) {
  SDL_Event e{};
  e.type = eventToSend;
  e.key.keysym.sym = SDLK_RETURN;
  eventSent = true;
  SDL_PushEvent(&e);
  return 0;
}

void ShowClosingBox() {
  pc::Cls();
  pc::Locate(10, 20);
  pc::Print("-- INSTALLATION COMPLETE --");
  SDL_AddTimer(300, SendEvent, nullptr);
}

struct LastScreenCase {
  pc::LastScreen last;
  Uint32 event;
  bool waitsForTheEvent;
};

class LastScreen : public Window, public ::testing::WithParamInterface<LastScreenCase> {};

TEST_P(LastScreen, StaysUntilAKeyOrTheClose) {
  testenv::StartSession();  // the program opens a window of its own
  eventSent = false;
  eventToSend = GetParam().event;
  char name[] = "vssetup3", option[] = "--window";
  char* argv[] = {name, option, nullptr};
  EXPECT_EQ(pc::RunProgram(2, argv, "vssetup3", ShowClosingBox, "", GetParam().last), 0);
  EXPECT_EQ(eventSent, GetParam().waitsForTheEvent);
}

INSTANTIATE_TEST_SUITE_P(Ends, LastScreen,
                         ::testing::Values(LastScreenCase{pc::LastScreen::kHoldInWindow, SDL_KEYDOWN, true},
                                           LastScreenCase{pc::LastScreen::kHoldInWindow, SDL_QUIT, true},
                                           LastScreenCase{pc::LastScreen::kClose, SDL_KEYDOWN, false}));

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
