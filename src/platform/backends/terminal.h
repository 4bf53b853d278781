// The terminal backend: the emulated PC shown in the controlling terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace pc {

// Takes over the controlling terminal (raw mode, alternate screen); returns
// nullptr with a reason when there is no usable terminal.
std::unique_ptr<Backend> MakeTerminalBackend(std::string& whyNot);

}  // namespace pc
