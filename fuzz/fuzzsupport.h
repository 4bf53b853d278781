// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "datafiles/datafiles.h"

namespace fuzz {

// A private directory for the files a target writes, ending in "/", made
// in the temporary directory (TMPDIR).
const std::string& WorkDirectory();
// Replaces the file name in the work directory with the given bytes.
void PutFile(const std::string& name, std::string_view bytes);
// Ends the run as a crash when a property of a reader does not hold.
void Require(bool condition, const char* what);

// A fuzzed input cut into its parts: the first byte gives the length of a
// key script (at most kMostKeys keys), the next bytes are the script, and
// the rest holds the files.
struct ScreenInput {
  std::string_view keys;
  std::string_view files;
};
inline constexpr std::size_t kMostKeys = 48;
ScreenInput SplitScreenInput(std::string_view bytes);

// A fresh headless PC and the keys of the script: each byte one key of the
// screens' vocabulary (Enter, Esc, Tab, the cursor and paging keys, F1, F3,
// Ins, Del, Backspace) or a typed character. Gives the settings to run the
// screens with: the colour defaults, the program and data directories both
// the work directory.
Settings StartScreens(std::string_view keys);
// Runs a screen flow until it ends or its script runs out.
void RunScreens(const std::function<void()>& flow);

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
