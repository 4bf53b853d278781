#include "fuzzsupport.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

namespace fuzz {

const std::string& WorkDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesp-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return dir;
}

void PutFile(const std::string& name, std::string_view bytes) {
  pc::File file;
  Require(file.Open(WorkDirectory() + name, pc::File::Mode::kCreate) == 0, "work file cannot be created");
  Require(file.Write(bytes) == 0, "work file cannot be written");
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
