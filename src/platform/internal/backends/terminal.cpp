// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/internal/backends/terminal_caps.h"
#include "platform/internal/backends/terminal_graphics.h"
#include "platform/internal/backends/terminal_keys.h"
#include "platform/internal/backends/terminal_render.h"
#include "platform/internal/backends/terminal_tty.h"

namespace pc {

namespace {

using namespace term;

// How long a graphics screen, or the way out, waits for the answers to the
// capability queries; the text screens never wait for them.
constexpr long long kQueryTimeoutMs = 150;
// A sequence that is still unfinished as long after its last byte as the
// key decoder waits after an Esc is not an answer (those come in one
// piece): it goes on as typed keys, as of when it came.
constexpr long long kUnfinishedMs = KeyDecoder::kEscTimeoutMs;
// The bell is not a tone of a pitch; one BEL per Tone, but not more often
// than this, so a burst of refused keys does not become a flood of bells.
constexpr long long kBellIntervalMs = 150;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What was last shown of a graphics screen in pixels, to send the picture
// again only when it changed.
struct PictureShown {
  bool valid = false;
  ScreenMode mode = ScreenMode::kText;
  int background = 0, palette = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, kRows * kCols> text{};

  bool Same(const Machine& m) const {
    return valid && mode == m.mode && background == m.cgaBackground && palette == m.cgaPalette && pixels == m.pixels &&
           text == m.gfxText;
  }
  void Remember(const Machine& m) {
    valid = true;
    mode = m.mode;
    background = m.cgaBackground;
    palette = m.cgaPalette;
    pixels = m.pixels;
    text = m.gfxText;
  }
};

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(std::unique_ptr<Tty> tty) : tty_(std::move(tty)), renderer_(ColorDepth::kAnsi16) {}
  ~TerminalBackend() override { Shutdown(); }

  bool Start(std::string& whyNot);
  void Present(const Machine& m) override;
  bool Poll(int timeoutMilliseconds, std::deque<std::string>& keys) override;
  bool InputEnded() override;
  void Tone(int hertz, int milliseconds) override;
  void Shutdown() override;

 private:
  // Monochrome shows grounds by reverse video, which erased cells do not
  // take: there the blanks are written.
  Renderer NewRenderer() const {
    if (hints_.noColor || fewColors_) return Renderer(ColorDepth::kMonochrome);
    const ColorDepth depth = caps_.trueColor   ? ColorDepth::kTrueColor
                             : caps_.colors256 ? ColorDepth::kPalette256
                                               : ColorDepth::kAnsi16;
    return Renderer(depth, blanks_);
  }
  bool TakeInput(std::string_view bytes, long long nowMs);
  bool ApplyCapabilities();
  void WaitForCapabilities();
  void HandleSignals();
  void ReadInput(long long nowMs);
  void RepaintAll();
  bool PixelGraphics(const Machine& m) const;
  PixelLimit ImageLimit() const;
  int CellWidthPx() const;
  int CellHeightPx() const;
  void AppendPicture(const Machine& m, std::string& out);
  void Bell();

  std::unique_ptr<Tty> tty_;
  Capabilities caps_;
  // The answers to the capability queries, taken as they come.
  bool probing_ = true;
  bool waitedForAnswers_ = false;
  long long unfinishedSinceMs_ = -1;
  ReplyScanner scanner_;
  Capabilities replies_;
  EnvironmentHints hints_;
  bool fewColors_ = false;
  Blanks blanks_ = Blanks::kWritten;
  KeyDecoder decoder_;
  DecodedKeys decoded_;
  Renderer renderer_;
  TtySize size_;
  const Machine* shown_ = nullptr;
  PictureShown picture_;
  bool pictureOnScreen_ = false;
  bool inputEnded_ = false;
  bool shutDown_ = false;
  long long lastBellMs_ = -kBellIntervalMs;
};

bool TerminalBackend::Start(std::string& whyNot) {
  const TerminalFacts terminfo = tty_->Facts();
  hints_ = ReadEnvironmentHints();
  whyNot = UnusableTerminal(terminfo, hints_.term);
  if (!whyNot.empty()) {
    probing_ = false;  // nothing was asked
    return false;
  }
  fewColors_ = Monochrome(terminfo);
  for (const auto& [bytes, key] : terminfo.keys) decoder_.AddSequence(bytes, key);
  whyNot = tty_->EnterRawMode();
  if (!whyNot.empty()) return false;
  // Alternate screen, cursor hidden, no automatic wrap at the right margin
  // (writing the last column must not scroll), colours reset on the way out.
  tty_->PushMode("\x1b[?1049h", "\x1b[?1049l");
  tty_->PushMode("\x1b[?25l", "\x1b[?25h");
  tty_->PushMode("\x1b[?7l", "\x1b[?7h");
  tty_->PushMode("", "\x1b[0m");
  hints_.terminfoRgb = terminfo.trueColor;
  hints_.terminfoColors = terminfo.colors;
  blanks_ = terminfo.backgroundErase ? Blanks::kErased : Blanks::kWritten;
  tty_->Write(CapabilityQueries(hints_));
  caps_ = Combine(replies_, hints_);
  renderer_ = NewRenderer();
  size_ = tty_->Size();
  return true;
}

// Input while answers are expected goes through the reply scanner first;
// what is not an answer goes on to the key decoder. True when the answers
// changed what the terminal is taken to show.
bool TerminalBackend::TakeInput(std::string_view bytes, long long nowMs) {
  if (!probing_) {
    decoder_.Feed(bytes, nowMs, decoded_);
    return false;
  }
  const bool done = scanner_.Feed(bytes, replies_);
  decoder_.Feed(done ? scanner_.TakeOther() : scanner_.TakeFinished(), nowMs, decoded_);
  unfinishedSinceMs_ = scanner_.HasUnfinished() ? nowMs : -1;
  if (!done) return false;
  probing_ = false;
  return ApplyCapabilities();
}

// The answers are all in; a new renderer paints the whole screen again.
bool TerminalBackend::ApplyCapabilities() {
  const Capabilities caps = Combine(replies_, hints_);
  const bool changed = caps != caps_;
  caps_ = caps;
  if (changed) renderer_ = NewRenderer();
  return changed;
}

// Reads input until the answers are in, once, at most kQueryTimeoutMs; a
// terminal that has not answered by then is taken to answer nothing (a
// late answer is still taken).
void TerminalBackend::WaitForCapabilities() {
  if (!probing_ || waitedForAnswers_) return;
  waitedForAnswers_ = true;
  const long long deadline = NowMs() + kQueryTimeoutMs;
  while (probing_) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    const InputWait ready = tty_->WaitForInput(left, false);
    if (ready == InputWait::kSignal) continue;
    if (ready != InputWait::kInput) break;
    const std::optional<std::string> bytes = tty_->Read();
    if (!bytes || bytes->empty()) break;
    TakeInput(*bytes, NowMs());
  }
}

// The cell size: the terminal's answer, else its size in pixels from the
// window-size ioctl divided by its cells (xterm answers no query for it),
// else 0 (not known).
int TerminalBackend::CellWidthPx() const {
  if (caps_.cellWidthPx > 0) return caps_.cellWidthPx;
  return size_.widthPx > 0 && size_.columns > 0 ? size_.widthPx / size_.columns : 0;
}
int TerminalBackend::CellHeightPx() const {
  if (caps_.cellHeightPx > 0) return caps_.cellHeightPx;
  return size_.heightPx > 0 && size_.rows > 0 ? size_.heightPx / size_.rows : 0;
}

// Kitty's images have no size limit; sixel images are kept within the
// terminal's.
PixelLimit TerminalBackend::ImageLimit() const {
  if (caps_.kittyGraphics) return {};
  return PixelLimit{caps_.sixelMaxWidthPx, caps_.sixelMaxHeightPx};
}

// Pixels where the terminal shows them and takes a picture large enough;
// braille cells elsewhere, never a blank screen.
bool TerminalBackend::PixelGraphics(const Machine& m) const {
  if (caps_.kittyGraphics) return true;
  return caps_.sixel && PictureFits(m, size_.columns, size_.rows, CellWidthPx(), CellHeightPx(), ImageLimit());
}

void TerminalBackend::AppendPicture(const Machine& m, std::string& out) {
  const ImagePlacement place = PlaceImage(m, size_.columns, size_.rows, CellWidthPx(), CellHeightPx(), ImageLimit());
  out += "\x1b[" + std::to_string(place.row + 1) + ";" + std::to_string(place.column + 1) + "H";
  out += caps_.kittyGraphics ? KittyImage(m, place) : SixelImage(m, place);
  renderer_.CursorMoved();
  pictureOnScreen_ = true;
}

void TerminalBackend::Present(const Machine& m) {
  if (shutDown_) return;
  shown_ = &m;
  const int w = size_.columns, h = size_.rows;
  const bool small = TooSmall(w, h);
  if (!small && m.mode != ScreenMode::kText) WaitForCapabilities();
  const bool pixels = !small && m.mode != ScreenMode::kText && PixelGraphics(m);
  std::string out;
  if (pictureOnScreen_ && !pixels) {
    if (caps_.kittyGraphics) out += KittyDeleteImages();
    renderer_.Invalidate();
    pictureOnScreen_ = false;
    picture_.valid = false;
  }
  if (small) {
    renderer_.Render(SmallTerminalNotice(w, h), out);
  } else if (m.mode == ScreenMode::kText) {
    renderer_.Render(ComposeText(m.text, w, h), out);
  } else if (pixels) {
    // Coming from text, the screen is cleared in this frame, so no old
    // text stays beside or under the picture.
    if (!pictureOnScreen_) renderer_.Invalidate();
    renderer_.Render(PictureBackground(m, w, h), out);
    if (!picture_.Same(m)) {
      AppendPicture(m, out);
      picture_.Remember(m);
    }
  } else {
    renderer_.Render(ComposeGraphics(m, w, h), out);
  }
  tty_->Write(out);
}

void TerminalBackend::RepaintAll() {
  renderer_.Invalidate();
  picture_.valid = false;
  if (shown_) Present(*shown_);
}

void TerminalBackend::HandleSignals() {
  const SignalEvents events = tty_->TakeSignalEvents();
  if (events.endInput) inputEnded_ = true;
  if (events.resized || events.resumed) {
    size_ = tty_->Size();
    RepaintAll();
  }
}

void TerminalBackend::ReadInput(long long nowMs) {
  const std::optional<std::string> bytes = tty_->Read();
  if (!bytes) {
    inputEnded_ = true;
    return;
  }
  // Answers that change the colours or pictures are shown at once.
  if (!bytes->empty() && TakeInput(*bytes, nowMs)) RepaintAll();
}

// A noted SIGTERM, SIGHUP or SIGINT, or a terminal that has hung up.
bool TerminalBackend::InputEnded() {
  if (shutDown_) return true;
  HandleSignals();
  if (tty_->HungUp()) inputEnded_ = true;
  return inputEnded_;
}

bool TerminalBackend::Poll(int timeoutMilliseconds, std::deque<std::string>& keys) {
  if (shutDown_) return false;
  const long long deadline = NowMs() + std::max(0, timeoutMilliseconds);
  for (;;) {
    HandleSignals();
    if (inputEnded_) return false;
    long long now = NowMs();
    if (unfinishedSinceMs_ >= 0 && now - unfinishedSinceMs_ >= kUnfinishedMs) {
      decoder_.Feed(scanner_.TakeOther(), unfinishedSinceMs_, decoded_);
      unfinishedSinceMs_ = -1;
    }
    decoder_.Flush(now, decoded_);
    if (!decoded_.keys.empty() || decoded_.refused > 0) {
      if (decoded_.refused > 0) Bell();
      // Keys typed while the notice hides the screen would act blind.
      if (!TooSmall(size_.columns, size_.rows)) keys.insert(keys.end(), decoded_.keys.begin(), decoded_.keys.end());
      decoded_ = DecodedKeys{};
      if (!keys.empty()) return true;
    }
    long long wait = deadline - now;
    const long long escape = decoder_.DeadlineMs();
    if (escape >= 0) wait = std::min(wait, std::max(0LL, escape - now));
    if (unfinishedSinceMs_ >= 0) wait = std::min(wait, std::max(0LL, unfinishedSinceMs_ + kUnfinishedMs - now));
    if (wait < 0) return true;
    const InputWait ready = tty_->WaitForInput(wait, true);
    now = NowMs();
    if (ready == InputWait::kInput) {
      ReadInput(now);
    } else if (ready == InputWait::kEnded) {
      inputEnded_ = true;
    }
    if (ready == InputWait::kTimeout && now >= deadline && decoder_.DeadlineMs() < 0) return true;
  }
}

void TerminalBackend::Bell() {
  const long long now = NowMs();
  if (now - lastBellMs_ < kBellIntervalMs) return;
  lastBellMs_ = now;
  tty_->Write("\a");
}

void TerminalBackend::Tone(int, int) { Bell(); }

void TerminalBackend::Shutdown() {
  if (shutDown_) return;
  // Answers still on their way would land on the shell's screen.
  WaitForCapabilities();
  shutDown_ = true;
  tty_->Restore();
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend(std::string& whyNot) {
  std::unique_ptr<Tty> tty = Tty::Open(whyNot);
  if (!tty) return nullptr;
  auto backend = std::make_unique<TerminalBackend>(std::move(tty));
  if (!backend->Start(whyNot)) return nullptr;
  return backend;
}

}  // namespace pc
