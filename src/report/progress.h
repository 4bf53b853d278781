// SPDX-License-Identifier: GPL-3.0-or-later
// A progress bar on stderr for long runs: drawn only when stderr is a
// terminal and the run has taken more than a second, redrawn at most ten
// times a second, and wiped when the run ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace report {

class ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // On stderr, when it is a terminal, with the steady clock.
  explicit ProgressBar(std::string label);
  // On out, when terminal is true, with the given clock.
  ProgressBar(std::string label, std::FILE* out, bool terminal, Clock clock);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  void Update(std::size_t done, std::size_t total);

 private:
  std::string label_;
  std::FILE* out_;
  bool terminal_;
  Clock clock_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, lastDrawn_;
};

}  // namespace report
