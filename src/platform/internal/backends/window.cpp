// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

#include "platform/cp437.h"
#include "platform/internal/backends/window_common.h"
#include "platform/internal/frame_image.h"
#include "platform/keyboard.h"

namespace pc {

namespace {

constexpr int kSampleRate = 44100;
constexpr Sint16 kToneAmplitude = 6000;

// SIGHUP, the close of the terminal the window was started from, ends the
// input as SIGINT and SIGTERM do through SDL. A handler takes no context,
// so its note is kept here.
volatile std::sig_atomic_t g_hungUp = 0;
void NoteHangUp(int) { g_hungUp = 1; }

// Decodes UTF-8 text; malformed bytes are skipped.
std::u32string DecodeUtf8(const char* text) {
  std::u32string out;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    int extra = *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? *p : *p & (0x3F >> extra);
    ++p;
    bool valid = true;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (valid) out += cp;
  }
  return out;
}

// The key of an SDL key code (kNone for keys that give text or nothing).
WindowKey KeyOf(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10)
    return static_cast<WindowKey>(static_cast<int>(WindowKey::kF1) + static_cast<int>(sym - SDLK_F1));
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return WindowKey::kEnter;
    case SDLK_ESCAPE: return WindowKey::kEscape;
    case SDLK_TAB: return WindowKey::kTab;
    case SDLK_BACKSPACE: return WindowKey::kBackspace;
    case SDLK_UP: return WindowKey::kUp;
    case SDLK_DOWN: return WindowKey::kDown;
    case SDLK_LEFT: return WindowKey::kLeft;
    case SDLK_RIGHT: return WindowKey::kRight;
    case SDLK_HOME: return WindowKey::kHome;
    case SDLK_END: return WindowKey::kEnd;
    case SDLK_PAGEUP: return WindowKey::kPageUp;
    case SDLK_PAGEDOWN: return WindowKey::kPageDown;
    case SDLK_INSERT: return WindowKey::kInsert;
    case SDLK_DELETE: return WindowKey::kDelete;
    case SDLK_KP_0: return WindowKey::kPad0;
    case SDLK_KP_1: return WindowKey::kPad1;
    case SDLK_KP_2: return WindowKey::kPad2;
    case SDLK_KP_3: return WindowKey::kPad3;
    case SDLK_KP_4: return WindowKey::kPad4;
    case SDLK_KP_5: return WindowKey::kPad5;
    case SDLK_KP_6: return WindowKey::kPad6;
    case SDLK_KP_7: return WindowKey::kPad7;
    case SDLK_KP_8: return WindowKey::kPad8;
    case SDLK_KP_9: return WindowKey::kPad9;
    case SDLK_KP_PERIOD: return WindowKey::kPadPoint;
    default: return WindowKey::kNone;
  }
}

// The first window's size, from the display's usable area.
PictureSize FirstWindowSize() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return InitialWindowSize(0, 0);
  return InitialWindowSize(usable.w, usable.h);
}

// Runs f with the process's stderr sent to /dev/null: the sound libraries
// under SDL report a missing device there, line after line, where the
// program only wants to go on silently.
template <typename F>
auto WithoutStderr(F f) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
  auto result = f();
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  return result;
}

class WindowBackend;

// Xlib ends the process when its connection to the X server breaks, and
// the exit handlers would then call SDL on the dead connection (where it
// spins). Xlib since 1.7 lets the program go on instead, through an I/O
// error handler that returns and an exit handler of its own; both are
// looked up in the libX11 that SDL loaded, so that the module needs no X
// library of its own.
#ifdef SDL_VIDEO_DRIVER_X11
using SetIoErrorHandler = int (*(*)(int (*)(Display*)))(Display*);
using SetIoErrorExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);

// Says what happened, as the program's own error, and returns to Xlib.
int ReportLostDisplay(Display*) {
  std::fprintf(stderr, "%s: the connection to the display was lost\n", program_invocation_short_name);
  return 0;
}
#endif

class WindowBackend final : public Backend {
 public:
  ~WindowBackend() override { Shutdown(); }

  void NoteDisplayLost() { displayLost_ = true; }

  bool Open(std::string& whyNot) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      whyNot = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    sdlStarted_ = true;
    NoteHangUps();
    // Without a display SDL falls back to drivers that show nothing; a
    // window nobody can see would leave the program waiting unseen.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
      whyNot = "cannot open a window: no display (SDL video driver '" + driver + "')";
      Shutdown();
      return false;
    }
    const PictureSize size = FirstWindowSize();
    window_ = SDL_CreateWindow("Vespran Tester", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height, SDL_WINDOW_RESIZABLE);
    if (window_) {
      SDL_SetWindowMinimumSize(window_, kWindowMinimumWidth, kWindowMinimumHeight);
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (!renderer_) {
      whyNot = std::string("cannot open a window: ") + SDL_GetError();
      Shutdown();
      return false;
    }
    WatchDisplayConnection();
    SDL_StartTextInput();
    return true;
  }

  void Present(const Machine& m) override {
    if (displayLost_) return;
    picture_.Show(m, SDL_GetTicks());
    Rescale();
    Repaint();
  }

  bool Poll(int timeoutMilliseconds, std::deque<std::string>& keys) override {
    const Uint32 start = SDL_GetTicks();
    const std::size_t before = keys.size();
    for (;;) {
      SDL_Event event;
      while (!Ended() && SDL_PollEvent(&event)) Handle(event, keys);
      if (Ended()) return false;
      if (keys.size() > before) return true;
      Uint32 now = SDL_GetTicks();
      BlinkIfDue(now);
      int left = timeoutMilliseconds - static_cast<int>(now - start);
      if (left <= 0) return true;
      const int wait = picture_.WaitBefore(now, left);
      if (SDL_WaitEventTimeout(&event, wait) && !displayLost_) Handle(event, keys);
    }
  }

  // The window closed, its display lost, SIGHUP, or SIGTERM or SIGINT
  // (which SDL turns into a quit event); the events waiting are left for
  // the next Poll.
  bool InputEnded() override { return Ended() || SDL_QuitRequested(); }

  void Tone(int hertz, int milliseconds) override {
    if (displayLost_ || hertz <= 0 || milliseconds <= 0 || !OpenAudio()) return;
    std::vector<Sint16> samples(static_cast<std::size_t>(kSampleRate) * static_cast<std::size_t>(milliseconds) / 1000);
    double halfPeriod = kSampleRate / (2.0 * hertz);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] =
          static_cast<long>(std::floor(static_cast<double>(i) / halfPeriod)) % 2 ? -kToneAmplitude : kToneAmplitude;
    SDL_QueueAudio(audio_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
  }

  // With the display lost, what SDL holds is left to the end of the
  // process: every call on the window would go to the dead connection.
  void Shutdown() override {
    if (hangUpNoted_) sigaction(SIGHUP, &previousHangUp_, nullptr);
    hangUpNoted_ = false;
    if (displayLost_) {
      audio_ = 0;
      texture_ = nullptr;
      renderer_ = nullptr;
      window_ = nullptr;
      sdlStarted_ = false;
      return;
    }
    if (audio_) SDL_CloseAudioDevice(audio_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_Quit();
    audio_ = 0;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    sdlStarted_ = false;
  }

  bool ReadPicture(RgbImage& picture, bool withMargins) {
    if (!renderer_ || displayLost_) return false;
    SDL_Rect area = Render();
    if (withMargins) {
      area.x = area.y = 0;
      SDL_GetRendererOutputSize(renderer_, &area.w, &area.h);
    }
    std::vector<Uint32> argb(static_cast<std::size_t>(area.w * area.h));
    if (SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                             area.w * static_cast<int>(sizeof(Uint32))) != 0)
      return false;
    picture = RgbImage{area.w, area.h, {}};
    picture.pixels.reserve(argb.size());
    for (Uint32 p : argb) picture.pixels.push_back(p & 0xFFFFFFu);
    SDL_RenderPresent(renderer_);
    return true;
  }

 private:
  bool Ended() const { return closed_ || displayLost_ || g_hungUp; }

  // SIGHUP noted from now on, unless it is ignored (nohup): then the window
  // outlives the terminal it was started from.
  void NoteHangUps() {
    g_hungUp = 0;
    if (sigaction(SIGHUP, nullptr, &previousHangUp_) != 0 || previousHangUp_.sa_handler == SIG_IGN) return;
    struct sigaction onHangUp {};
    onHangUp.sa_handler = NoteHangUp;
    sigemptyset(&onHangUp.sa_mask);
    hangUpNoted_ = sigaction(SIGHUP, &onHangUp, nullptr) == 0;
  }

  // Notes the loss of the X server's connection instead of ending the
  // process there and then, where SDL draws on X11 and Xlib offers it.
  void WatchDisplayConnection() {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    const auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    const auto set = reinterpret_cast<SetIoErrorExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
    if (setHandler && set) {
      setHandler(ReportLostDisplay);
      set(
          info.info.x11.display,
          [](Display*, void* backend) { static_cast<WindowBackend*>(backend)->NoteDisplayLost(); }, this);
    }
    dlclose(x11);  // SDL keeps it loaded
#endif
  }

  void Handle(const SDL_Event& event, std::deque<std::string>& keys) {
    switch (event.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Rescale();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          Repaint();
        break;
      case SDL_TEXTINPUT:
        for (char32_t cp : DecodeUtf8(event.text.text)) {
          int byte = UnicodeToCp437(cp);
          if (byte > 0) keys.emplace_back(1, static_cast<char>(byte));
        }
        break;
      case SDL_KEYDOWN: {
        std::string key = PcKeyText(KeyOf(event.key.keysym.sym), (event.key.keysym.mod & KMOD_NUM) != 0);
        if (!key.empty()) keys.push_back(std::move(key));
        break;
      }
      default: break;
    }
  }

  void BlinkIfDue(Uint32 now) {
    if (displayLost_ || !picture_.BlinkIfDue(now)) return;
    Upload();
    Repaint();
  }

  // Scales the frames of both blink phases to the picture's size in the
  // window, then shows the current one.
  void Rescale() {
    if (!renderer_ || picture_.Empty()) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    picture_.Fit(w, h);
    const PicturePlace& place = picture_.Place();
    if (place.width <= 0 || place.height <= 0) return;
    if (!texture_ || place.width != textureWidth_ || place.height != textureHeight_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, place.width,
                                   place.height);
      textureWidth_ = place.width;
      textureHeight_ = place.height;
    }
    Upload();
  }

  void Upload() {
    const std::vector<std::uint32_t>& pixels = picture_.Pixels();
    if (!texture_ || pixels.empty()) return;
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), textureWidth_ * static_cast<int>(sizeof(Uint32)));
  }

  // Draws the picture centred on its margin colour; returns where it went.
  SDL_Rect Render() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Rect area{(w - textureWidth_) / 2, (h - textureHeight_) / 2, textureWidth_, textureHeight_};
    const std::uint32_t margin = picture_.Margin();
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(margin >> 16), static_cast<Uint8>(margin >> 8),
                           static_cast<Uint8>(margin), 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &area);
    return area;
  }

  void Repaint() {
    if (displayLost_ || !renderer_ || picture_.Empty()) return;
    Render();
    SDL_RenderPresent(renderer_);
  }

  bool OpenAudio() {
    if (audioTried_) return audio_ != 0;
    audioTried_ = true;
    // No sound device: the tones are silent, and nothing is said about it.
    audio_ = WithoutStderr([] {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_AudioDeviceID{0};
      SDL_AudioSpec want{};
      want.freq = kSampleRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    });
    if (audio_) SDL_PauseAudioDevice(audio_, 0);
    return audio_ != 0;
  }

  bool sdlStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool audioTried_ = false;
  int textureWidth_ = 0, textureHeight_ = 0;
  WindowPicture picture_;
  bool closed_ = false;
  bool hangUpNoted_ = false;
  struct sigaction previousHangUp_ {};
  bool displayLost_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(std::string& whyNot) {
  auto backend = std::make_unique<WindowBackend>();
  if (!backend->Open(whyNot)) return nullptr;
  return backend;
}

bool ReadWindowPicture(Backend& backend, RgbImage& picture, bool withMargins) {
  auto* window = dynamic_cast<WindowBackend*>(&backend);
  return window && window->ReadPicture(picture, withMargins);
}

}  // namespace pc
