// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend's place on Windows. The Windows console (virtual
// terminal mode) has no backend yet: the programs that need a screen say
// so and end, while the headless backend runs their screens in the tests.
#include "platform/internal/backends/terminal.h"

namespace pc {

std::unique_ptr<Backend> MakeTerminalBackend(std::string& whyNot) {
  whyNot = "the Windows console is not supported yet (this build runs the report program only)";
  return nullptr;
}

}  // namespace pc
