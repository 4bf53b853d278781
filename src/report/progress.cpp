// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/progress.h"

#include "platform/host.h"

namespace report {

namespace {

constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 40;

}  // namespace

ProgressBar::ProgressBar(std::string label)
    : ProgressBar(std::move(label), stderr, pc::host::StandardErrorIsTerminal(), std::chrono::steady_clock::now) {}

ProgressBar::ProgressBar(std::string label, std::FILE* out, bool terminal, Clock clock)
    : label_(std::move(label)), out_(out), terminal_(terminal), clock_(std::move(clock)), start_(clock_()) {}

ProgressBar::~ProgressBar() {
  if (shown_) std::fprintf(out_, "\r\x1b[K");
}

void ProgressBar::Update(std::size_t done, std::size_t total) {
  if (!terminal_ || total == 0) return;
  const auto now = clock_();
  if (now - start_ < kQuietFor || (shown_ && now - lastDrawn_ < kRedrawEvery && done < total)) return;
  lastDrawn_ = now;
  shown_ = true;
  const auto filled = static_cast<std::size_t>(static_cast<double>(done) / static_cast<double>(total) * kBarWidth);
  std::fprintf(out_, "\r%s [%s%s] %zu/%zu", label_.c_str(), std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, ' ').c_str(), done, total);
  std::fflush(out_);
}

}  // namespace report
