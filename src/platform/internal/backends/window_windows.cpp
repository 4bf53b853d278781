// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window on Windows: a Win32 window drawn with GDI, built into
// the programs (no module to load, no DLL beyond the system's). It shows
// what the SDL window shows on Linux, by the same rules (window_common.h):
// the frame scaled to a 4:3 picture centred on the margin colour, the
// blink, the same PC keys. Closing the window ends the input, as do Ctrl-C,
// Ctrl-Break and the close of the console the program was started from
// (which SDL's quit event gives on Linux); so does the end of the Windows
// session, where the display goes away. The tones are square waves queued
// on the sound device (waveOut), silent without one.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <atomic>
#include <cmath>
#include <list>
#include <vector>

#include "platform/cp437.h"
#include "platform/internal/backends/console_events_windows.h"
#include "platform/internal/backends/window.h"
#include "platform/internal/backends/window_common.h"
#include "platform/internal/backends/window_loader.h"

namespace pc {

namespace {

// The codes the shared key table is written with.
static_assert(VK_BACK == 0x08 && VK_TAB == 0x09 && VK_RETURN == 0x0D && VK_ESCAPE == 0x1B && VK_PRIOR == 0x21 &&
              VK_NEXT == 0x22 && VK_END == 0x23 && VK_HOME == 0x24 && VK_LEFT == 0x25 && VK_UP == 0x26 &&
              VK_RIGHT == 0x27 && VK_DOWN == 0x28 && VK_INSERT == 0x2D && VK_DELETE == 0x2E && VK_NUMPAD0 == 0x60 &&
              VK_NUMPAD9 == 0x69 && VK_DECIMAL == 0x6E && VK_F1 == 0x70 && VK_F10 == 0x79);

constexpr const wchar_t* kClassName = L"VespranTesterWindow";
constexpr const wchar_t* kTitle = L"Vespran Tester";
// The program's icon in its resources (none in a program built without
// them: Windows then shows its default).
const wchar_t* const kIcon = MAKEINTRESOURCEW(1);
// Posted to the window by the console's handler: the input ends.
constexpr UINT kEndInputMessage = WM_APP + 1;
constexpr int kSampleRate = 44100;
constexpr short kToneAmplitude = 6000;

// The window the console's Ctrl-C and close go to. A console handler takes
// no context, so this is the one value kept outside the backend.
std::atomic<HWND> consoleTarget{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const HWND window = consoleTarget.load();
  if (!window || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)) return FALSE;
  PostMessageW(window, kEndInputMessage, 0, 0);
  if (event == CTRL_CLOSE_EVENT) HoldUntilTheProgramEnds();  // while the program closes its session
  return TRUE;
}

// The window's outer size for an inner area of the given size.
SIZE OuterSize(int innerWidth, int innerHeight, DWORD style) {
  RECT r{0, 0, innerWidth, innerHeight};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

// Square-wave tones queued on the sound device, each buffer released once
// played.
class ToneQueue {
 public:
  ~ToneQueue() { Close(); }

  void Play(int hertz, int milliseconds) {
    if (!Open()) return;
    Release(false);
    Buffer& buffer = buffers_.emplace_back();
    buffer.samples.resize(static_cast<std::size_t>(kSampleRate) * static_cast<std::size_t>(milliseconds) / 1000);
    const double halfPeriod = kSampleRate / (2.0 * hertz);
    for (std::size_t i = 0; i < buffer.samples.size(); ++i)
      buffer.samples[i] =
          static_cast<long>(std::floor(static_cast<double>(i) / halfPeriod)) % 2 ? -kToneAmplitude : kToneAmplitude;
    buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
    buffer.header.dwBufferLength = static_cast<DWORD>(buffer.samples.size() * sizeof(short));
    if (waveOutPrepareHeader(device_, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR ||
        waveOutWrite(device_, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR)
      buffers_.pop_back();
  }

  void Close() {
    if (!device_) return;
    waveOutReset(device_);
    Release(true);
    waveOutClose(device_);
    device_ = nullptr;
  }

 private:
  struct Buffer {
    std::vector<short> samples;
    WAVEHDR header{};
  };

  bool Open() {
    if (tried_) return device_ != nullptr;
    tried_ = true;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kSampleRate * 2;
    if (waveOutOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) device_ = nullptr;
    return device_ != nullptr;
  }

  // Gives back the buffers played (all of them when the device was reset).
  void Release(bool all) {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      if (!all && !(it->header.dwFlags & WHDR_DONE)) {
        ++it;
        continue;
      }
      waveOutUnprepareHeader(device_, &it->header, sizeof it->header);
      it = buffers_.erase(it);
    }
  }

  HWAVEOUT device_ = nullptr;
  bool tried_ = false;
  std::list<Buffer> buffers_;  // a list: a queued header must not move
};

class GdiWindowBackend final : public Backend {
 public:
  ~GdiWindowBackend() override { Shutdown(); }

  bool Open(std::string& whyNot) {
    // The window's pixels are the display's, not scaled again (and blurred)
    // by Windows on a display set to more than 100 %.
    SetProcessDPIAware();
    instance_ = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hIcon = LoadIconW(instance_, kIcon);
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance_, kIcon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) return Fail(whyNot, "the window class cannot be registered");
    classRegistered_ = true;

    RECT usable{};
    const bool known = SystemParametersInfoW(SPI_GETWORKAREA, 0, &usable, 0) != 0;
    const PictureSize inner =
        known ? InitialWindowSize(usable.right - usable.left, usable.bottom - usable.top) : InitialWindowSize(0, 0);
    const SIZE outer = OuterSize(inner.width, inner.height, kStyle);
    const int x = known ? usable.left + std::max(0L, (usable.right - usable.left - outer.cx) / 2) : CW_USEDEFAULT;
    const int y = known ? usable.top + std::max(0L, (usable.bottom - usable.top - outer.cy) / 2) : CW_USEDEFAULT;
    window_ =
        CreateWindowExW(0, kClassName, kTitle, kStyle, x, y, outer.cx, outer.cy, nullptr, nullptr, instance_, this);
    if (!window_) return Fail(whyNot, "the window cannot be created");
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    consoleTarget = window_;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return true;
  }

  void Present(const Machine& m) override {
    if (!window_) return;
    picture_.Show(m, GetTickCount());
    FitToWindow();
    Repaint();
  }

  bool Poll(int timeoutMilliseconds, std::deque<std::string>& keys) override {
    const DWORD start = GetTickCount();
    for (;;) {
      PumpMessages();
      const bool typed = !keys_.empty();
      keys.insert(keys.end(), keys_.begin(), keys_.end());
      keys_.clear();
      if (ended_) return false;
      if (typed) return true;
      const DWORD now = GetTickCount();
      if (picture_.BlinkIfDue(now)) Repaint();
      const int left = timeoutMilliseconds - static_cast<int>(now - start);
      if (left <= 0) return true;
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(picture_.WaitBefore(now, left)), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
    }
  }

  // The keys that came meanwhile wait for the next Poll.
  bool InputEnded() override {
    PumpMessages();
    return ended_;
  }

  void Tone(int hertz, int milliseconds) override {
    if (window_ && hertz > 0 && milliseconds > 0) tones_.Play(hertz, milliseconds);
  }

  void Shutdown() override {
    tones_.Close();
    consoleTarget = nullptr;
    if (window_) {
      RemoveControlHandler(OnConsoleEvent);
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
      window_ = nullptr;
    }
    if (classRegistered_) UnregisterClassW(kClassName, instance_);
    classRegistered_ = false;
  }

  // What the window shows, read back from its device context.
  bool ReadPicture(RgbImage& picture, bool withMargins) {
    RECT inner{};
    if (!window_ || picture_.Empty() || !GetClientRect(window_, &inner)) return false;
    Repaint();
    const HDC windowDc = GetDC(window_);
    const bool read =
        CopyArea(windowDc, withMargins ? PicturePlace{0, 0, inner.right, inner.bottom} : picture_.Place(), picture);
    ReleaseDC(window_, windowDc);
    return read;
  }

 private:
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

  // A 32-bit bitmap of that size, rows from the top.
  static BITMAPINFO TopDownBitmap(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
  }

  // The pixels of an area of a device context, through a bitmap of ours.
  static bool CopyArea(HDC from, const PicturePlace& area, RgbImage& picture) {
    const HDC memory = CreateCompatibleDC(from);
    const BITMAPINFO info = TopDownBitmap(area.width, area.height);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(from, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool read = false;
    if (memory && bitmap) {
      const HGDIOBJ previous = SelectObject(memory, bitmap);
      read = BitBlt(memory, 0, 0, area.width, area.height, from, area.x, area.y, SRCCOPY) != 0;
      GdiFlush();
      if (read) {
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        const std::size_t count = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
        picture = RgbImage{area.width, area.height, std::vector<std::uint32_t>(pixels, pixels + count)};
        for (std::uint32_t& p : picture.pixels) p &= 0xFFFFFFu;
      }
      SelectObject(memory, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    return read;
  }

  bool Fail(std::string& whyNot, const char* what) {
    const DWORD error = GetLastError();
    whyNot = std::string("cannot open a window: ") + what;
    if (error != 0) whyNot += " (Windows error " + std::to_string(error) + ")";
    Shutdown();
    return false;
  }

  // Once the input has ended no message is taken: the end of the Windows
  // session (WM_ENDSESSION) is answered only when the program has closed
  // its session and ended.
  void PumpMessages() {
    MSG message;
    while (!ended_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void FitToWindow() {
    RECT inner{};
    if (window_ && GetClientRect(window_, &inner)) picture_.Fit(inner.right, inner.bottom);
  }

  void Repaint() {
    if (!window_) return;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
  }

  // The picture, and the margin colour around it.
  void Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    RECT inner{};
    GetClientRect(window_, &inner);
    const PicturePlace& place = picture_.Place();
    const bool drawn = !picture_.Empty() && !picture_.Pixels().empty();
    if (drawn) ExcludeClipRect(dc, place.x, place.y, place.x + place.width, place.y + place.height);
    const std::uint32_t margin = picture_.Margin();
    const HBRUSH brush = CreateSolidBrush(RGB(margin >> 16 & 0xFF, margin >> 8 & 0xFF, margin & 0xFF));
    FillRect(dc, &inner, brush);
    DeleteObject(brush);
    SelectClipRgn(dc, nullptr);
    if (drawn) {
      const BITMAPINFO info = TopDownBitmap(place.width, place.height);
      SetDIBitsToDevice(dc, place.x, place.y, static_cast<DWORD>(place.width), static_cast<DWORD>(place.height), 0, 0,
                        0, static_cast<UINT>(place.height), picture_.Pixels().data(), &info, DIB_RGB_COLORS);
    }
    EndPaint(window_, &paint);
  }

  // A key that gives no text: its PC key. Enter, Esc, Tab and Backspace
  // come from here too; their characters are not taken again as text.
  void KeyDown(WPARAM virtualKey) {
    const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    std::string key = PcKeyText(KeyOfVirtualKey(static_cast<unsigned>(virtualKey)), numLock);
    if (!key.empty()) keys_.push_back(std::move(key));
  }

  // A character typed, in UTF-16 units: the code page 437 byte of each
  // character that has one. Control characters are keys (KeyDown) or
  // nothing, as on Linux.
  void Character(WPARAM unit) {
    const auto u = static_cast<char32_t>(unit);
    if (u >= 0xD800 && u < 0xDC00) {
      highSurrogate_ = u;
      return;
    }
    char32_t cp = u;
    if (u >= 0xDC00 && u < 0xE000) {
      if (!highSurrogate_) return;
      cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (u - 0xDC00);
    }
    highSurrogate_ = 0;
    if (cp < 0x20 || cp == 0x7F) return;
    const int byte = UnicodeToCp437(cp);
    if (byte > 0) keys_.emplace_back(1, static_cast<char>(byte));
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: Paint(); return 0;
      case WM_ERASEBKGND: return 1;  // the paint covers the whole area
      case WM_SIZE:
        FitToWindow();
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
      case WM_GETMINMAXINFO: {
        const SIZE smallest = OuterSize(kWindowMinimumWidth, kWindowMinimumHeight, kStyle);
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest.cx, smallest.cy};
        return 0;
      }
      case WM_KEYDOWN: KeyDown(wParam); return 0;
      // With Alt: the same keys, F10 among them (which would open the
      // window's menu); Alt+F4 closes the window as everywhere.
      case WM_SYSKEYDOWN:
        if (wParam == VK_F4) break;
        KeyDown(wParam);
        return 0;
      case WM_SYSKEYUP:
      case WM_SYSCHAR: return 0;  // no menu to open
      case WM_CHAR: Character(wParam); return 0;
      case WM_CLOSE:
      case kEndInputMessage: ended_ = true; return 0;
      // The Windows session ends: the display goes, as a lost X server on
      // Linux (see PumpMessages).
      case WM_QUERYENDSESSION: ended_ = true; return TRUE;
      case WM_DESTROY: ended_ = true; return 0;
      default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* backend = static_cast<GdiWindowBackend*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(backend));
      backend->window_ = window;
    }
    auto* backend = reinterpret_cast<GdiWindowBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return backend ? backend->Handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  }

  HINSTANCE instance_ = nullptr;
  bool classRegistered_ = false;
  HWND window_ = nullptr;
  WindowPicture picture_;
  std::deque<std::string> keys_;  // typed since the last Poll
  char32_t highSurrogate_ = 0;
  bool ended_ = false;
  ToneQueue tones_;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(std::string& whyNot) {
  auto backend = std::make_unique<GdiWindowBackend>();
  if (!backend->Open(whyNot)) return nullptr;
  return backend;
}

bool ReadWindowPicture(Backend& backend, RgbImage& picture, bool withMargins) {
  auto* window = dynamic_cast<GdiWindowBackend*>(&backend);
  return window && window->ReadPicture(picture, withMargins);
}

// On Windows the window is built into the program.
std::unique_ptr<Backend> LoadWindowBackend(std::string& whyNot) { return MakeWindowBackend(whyNot); }

}  // namespace pc
