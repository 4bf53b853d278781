// SPDX-License-Identifier: GPL-3.0-or-later
// Publication after each session (vsptest3 --publish): vspsync push runs in
// the background, so that no screen waits for the network; a push that
// failed is tried again after the next session and told once.
#pragma once

#include <string>

#include "platform/process.h"

namespace vsptest3 {

class Publication {
 public:
  explicit Publication(bool enabled) : enabled_(enabled) {}

  // After a session: publishes the data directory, or, while a push is
  // still running, once that one has ended.
  void AfterSession(const std::string& dataPath);
  // The message of a push that failed, the first time only; empty otherwise.
  std::string Failure();

 private:
  void Start();

  bool enabled_;
  std::string dataPath_;
  pc::BackgroundProcess push_;
  bool pending_ = false;
  std::string lastFailure_;  // empty while the pushes succeed
  bool told_ = false;
};

}  // namespace vsptest3
