// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up error handler of the main program.
#pragma once

#include <string_view>

#include "platform/errors.h"

namespace startup {

enum class ErrorRegion { kSetup, kIndex };

// Handles error e met in region: the two installation problems end the
// program with an instruction to run the installer, anything else stops.
// programPath is the program directory the setup file was looked for in,
// or read from.
[[noreturn]] void StartupError(pc::ErrorNumber e, ErrorRegion region, std::string_view programPath);
// A setup file holding a value the setup screen would refuse: the file,
// the value and the rule it breaks, then the stop notice.
[[noreturn]] void SetupValueError(std::string_view fileName, std::string_view setting, std::string_view rule);
// Writes the stop notice and ends the program with status 1.
[[noreturn]] void StopProgram();

}  // namespace startup
