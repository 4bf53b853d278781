// Shared pieces of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// A private directory for the files a target writes, ending in "/", made
// in the temporary directory (TMPDIR).
const std::string& WorkDirectory();
// Replaces the file name in the work directory with the given bytes.
void PutFile(const std::string& name, std::string_view bytes);
// Ends the run as a crash when a property of a reader does not hold.
void Require(bool condition, const char* what);

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
