#include "platform/backends/terminal.h"

namespace pc {

std::unique_ptr<Backend> MakeTerminalBackend(std::string& whyNot) {
  whyNot = "the terminal backend is not built yet";
  return nullptr;
}

}  // namespace pc
