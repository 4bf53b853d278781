// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the window module, found by name by the loader.
#include "platform/internal/backends/window.h"
#include "platform/internal/backends/window_loader.h"

extern "C" __attribute__((visibility("default"))) pc::Backend* VespranMakeWindowBackend(std::string& whyNot) {
  return pc::MakeWindowBackend(whyNot).release();
}
