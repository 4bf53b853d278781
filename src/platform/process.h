// SPDX-License-Identifier: GPL-3.0-or-later
// Another program run in the background, beside the emulated PC: its
// standard input and output go nowhere, its error output is kept for its
// caller, and it never holds up the screens.
#pragma once

#include <string>
#include <vector>

namespace pc {

class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // A process still running when its owner goes is left to finish.
  ~BackgroundProcess();

  // Starts the program (a path, or a name looked up in PATH) with its
  // arguments; false when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  bool Running() const { return pid_ > 0; }
  // Without waiting: true once the process has ended, with its exit status
  // (128 + the signal for one ended by a signal) and its error output.
  // Written back: "still running" is no failure, and an end carries two values.
  bool Ended(int& status, std::string& errors);

 private:
  void Drain();

  int pid_ = -1;
  int errors_ = -1;  // the read end of its error output
  std::string collected_;
};

}  // namespace pc
