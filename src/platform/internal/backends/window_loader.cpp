// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

// Null unless the window backend is linked into the program.
extern "C" __attribute__((weak)) pc::Backend* VespranMakeWindowBackend(std::string& whyNot);

namespace pc {

namespace {

using MakeBackend = Backend* (*)(std::string& whyNot);
constexpr const char* kEntryPoint = "VespranMakeWindowBackend";

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// Beside the program (the build tree), where it is installed relative to
// the program (an installation moved to another prefix), where it was
// installed to.
std::vector<std::filesystem::path> ModuleCandidates() {
  const std::filesystem::path programs = ProgramDirectory();
  return {programs / kWindowModuleName, programs / VESP_WINDOW_MODULE_FROM_BINDIR / kWindowModuleName,
          std::filesystem::path(VESP_WINDOW_MODULE_DIR) / kWindowModuleName};
}

}  // namespace

std::unique_ptr<Backend> LoadWindowBackend(std::string& whyNot) {
  if (VespranMakeWindowBackend) return std::unique_ptr<Backend>(VespranMakeWindowBackend(whyNot));
  std::string failures;
  for (const std::filesystem::path& candidate : ModuleCandidates()) {
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) continue;
    // The module stays loaded to the end of the program: the backend's code
    // lives in it.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto make = module ? reinterpret_cast<MakeBackend>(dlsym(module, kEntryPoint)) : nullptr;
    if (make) return std::unique_ptr<Backend>(make(whyNot));
    const char* error = dlerror();
    failures += std::string(failures.empty() ? "" : "; ") + (error ? error : candidate.string());
  }
  whyNot = failures.empty()
               ? std::string("cannot open a window: the window module ") + kWindowModuleName + " is not installed"
               : ModuleLoadFailure(failures);
  return nullptr;
}

std::string ModuleLoadFailure(const std::string& loaderMessages) {
  if (loaderMessages.find("libSDL2") != std::string::npos)
    return "cannot open a window: the SDL2 library cannot be loaded; install the package libsdl2-2.0-0 (" +
           loaderMessages + ")";
  return "cannot open a window: " + loaderMessages;
}

}  // namespace pc
