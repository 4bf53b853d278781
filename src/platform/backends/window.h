// The desktop window backend (SDL2): the PC's screens drawn pixel-exact
// from code page 437 fonts, scaled by a whole factor.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace pc {

std::unique_ptr<Backend> MakeWindowBackend(std::string& whyNot);

}  // namespace pc
