// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's pieces that are made of its own calls, the same on every
// host: a whole write, and a file's start or whole text read in one go.
#include <algorithm>
#include <limits>

#include "platform/files.h"

namespace pc {

ErrorNumber File::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
  std::size_t done = 0;
  return WriteSome(offset, data, n, done);
}

Result<std::string> ReadFileStart(std::string_view name, std::size_t limit) {
  File f;
  if (const ErrorNumber err = f.Open(name, File::Mode::kRead)) return err;
  const auto length = static_cast<std::uint64_t>(std::max<std::int64_t>(f.Length(), 0));
  std::string contents(static_cast<std::size_t>(std::min<std::uint64_t>(length, limit)), '\0');
  const Result<std::size_t> got = f.ReadAt(0, contents.data(), contents.size());
  if (!got) return got.error();
  contents.resize(*got);
  return contents;
}

Result<std::string> ReadWholeFile(std::string_view name) {
  return ReadFileStart(name, std::numeric_limits<std::size_t>::max());
}

}  // namespace pc
