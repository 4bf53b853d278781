// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window backend is a module of its own (with SDL2 and the
// display and audio libraries it brings), loaded only when a window is
// asked for, so that the program in a terminal maps none of them.
#pragma once

#include <memory>
#include <string>

#include "platform/internal/machine.h"

namespace pc {

// The file name of the module, looked for beside the running program, then
// in the directory it is installed to (relative to the program first).
inline constexpr const char* kWindowModuleName = "vespran-window.so";

// Loads the module and opens the window; null with the reason when either
// fails (a missing module or SDL2 library included).
std::unique_ptr<Backend> LoadWindowBackend(std::string& whyNot);

// The reason given when the module does not load, from the loader's
// messages: a missing or broken SDL2 library names the package that
// brings it, anything else is said as the loader said it.
std::string ModuleLoadFailure(const std::string& loaderMessages);

}  // namespace pc

// The module's entry point, found by name in the loaded module; a program
// that has the window backend linked in (the window's tests) calls it
// directly.
extern "C" pc::Backend* VespranMakeWindowBackend(std::string& whyNot);
