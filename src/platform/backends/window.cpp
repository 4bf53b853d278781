#include "platform/backends/window.h"

namespace pc {

std::unique_ptr<Backend> MakeWindowBackend(std::string& whyNot) {
  whyNot = "the window backend is not built yet";
  return nullptr;
}

}  // namespace pc
