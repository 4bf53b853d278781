// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzzsupport.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/internal/backends/headless.h"
#include "platform/keyboard.h"
#include "platform/program.h"

using datafiles::Settings;
using values::kBold;
using values::kError;
using values::kMenu;
using values::kNormal;
using values::kWarning;

namespace fuzz {

const std::string& WorkDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesp-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    // The station's key and journals file of the sessions journalled here.
    ::setenv("XDG_CONFIG_HOME", (pattern + "-station").c_str(), 1);
    return pattern + "/";
  }();
  return dir;
}

void PutFile(const std::string& name, std::string_view bytes) {
  pc::File file;
  Require(file.Open(WorkDirectory() + name, pc::File::Mode::kCreate) == pc::kNoError, "work file cannot be created");
  Require(file.Write(bytes) == pc::kNoError, "work file cannot be written");
}

ScreenInput SplitScreenInput(std::string_view bytes) {
  if (bytes.empty()) return {};
  const std::size_t keys =
      std::min<std::size_t>({static_cast<unsigned char>(bytes[0]) % (kMostKeys + 1), bytes.size() - 1});
  return {bytes.substr(1, keys), bytes.substr(1 + keys)};
}

namespace {

std::string KeyOf(unsigned char byte) {
  static const std::string kVocabulary[] = {
      "\r",
      "\x1b",
      "\t",
      "\b",
      pc::ExtendedKey(pc::kUp),
      pc::ExtendedKey(pc::kDown),
      pc::ExtendedKey(pc::kLeft),
      pc::ExtendedKey(pc::kRight),
      pc::ExtendedKey(pc::kHome),
      pc::ExtendedKey(pc::kPgUp),
      pc::ExtendedKey(pc::kPgDn),
      pc::ExtendedKey(pc::kF1),
      pc::ExtendedKey(pc::kF3),
      pc::ExtendedKey(pc::kIns),
      pc::ExtendedKey(pc::kDel),
  };
  constexpr std::size_t kNamed = sizeof kVocabulary / sizeof kVocabulary[0];
  if (byte < kNamed) return kVocabulary[byte];
  return std::string(1, static_cast<char>(' ' + (byte - kNamed) % 95));
}

}  // namespace

Settings StartScreens(std::string_view keys) {
  pc::Headless h = pc::StartHeadless();
  for (char c : keys) h.keys.Key(KeyOf(static_cast<unsigned char>(c)));
  Settings settings;
  settings.programPath = settings.dataPath = WorkDirectory();
  settings.colors[kNormal] = {7, 0};
  settings.colors[kBold] = {14, 1};
  settings.colors[kWarning] = {2, 0};
  settings.colors[kMenu] = {14, 0};
  settings.colors[kError] = {4, 0};
  return settings;
}

void RunScreens(const std::function<void()>& flow) {
  try {
    flow();
  } catch (const pc::InputClosed&) {
  }
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
