// A progress bar on stderr for long runs: drawn only when stderr is a
// terminal and the run has taken more than a second, redrawn at most ten
// times a second, and wiped when the run ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace report {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  void Update(std::size_t done, std::size_t total);

 private:
  std::string label_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, lastDrawn_;
};

}  // namespace report
