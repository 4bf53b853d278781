// SPDX-License-Identifier: GPL-3.0-or-later
#include "vsptest3/publication.h"

#include "platform/files.h"

namespace vsptest3 {

namespace {

// vspsync beside the tester (a build or an installation), else from PATH.
std::string SyncProgram() {
  const std::string beside = pc::ProgramDirectory() + "vspsync";
  return !pc::ProgramDirectory().empty() && pc::FileExists(beside) ? beside : "vspsync";
}

// The first line of what vspsync said, without its "vspsync: ", in plain
// ASCII for the message area.
std::string FirstLine(const std::string& errors) {
  std::string line = errors.substr(0, errors.find('\n'));
  constexpr std::string_view kPrefix = "vspsync: ";
  if (line.rfind(kPrefix, 0) == 0) line.erase(0, kPrefix.size());
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return line;
}

}  // namespace

void Publication::AfterSession(const std::string& dataPath) {
  if (!enabled_) return;
  dataPath_ = dataPath;
  if (push_.Running()) {
    pending_ = true;
  } else {
    Start();
  }
}

void Publication::Start() {
  pending_ = false;
  if (!push_.Start(SyncProgram(), {"push", "--quiet", dataPath_.empty() ? "." : dataPath_})) {
    lastFailure_ = "vspsync could not be started";
  }
}

std::string Publication::Failure() {
  int status = 0;
  std::string errors;
  if (push_.Ended(status, errors)) {
    lastFailure_ = status == 0 ? std::string() : FirstLine(errors);
    if (status != 0 && lastFailure_.empty()) lastFailure_ = "vspsync ended with status " + std::to_string(status);
    if (pending_) Start();
  }
  if (lastFailure_.empty()) {
    told_ = false;
    return {};
  }
  if (told_) return {};
  told_ = true;
  return "Publication failed: " + lastFailure_;
}

}  // namespace vsptest3
