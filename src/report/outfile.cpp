// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/outfile.h"

#include <memory>

#include "platform/host.h"

namespace report {

pc::TextResult<> WriteOutputFile(const std::filesystem::path& file, const std::function<void(std::ostream&)>& write) {
  pc::TextResult<std::unique_ptr<pc::host::OutputFile>> out = pc::host::OutputFile::Create(file.string());
  if (!out) return out.error();
  write((*out)->Stream());
  if (!(*out)->Close()) return file.string() + ": cannot be written";
  return {};
}

pc::TextResult<> WriteOutputFile(const std::filesystem::path& file, std::string_view content) {
  return WriteOutputFile(file, [content](std::ostream& out) { out << content; });
}

pc::TextResult<> WriteOutputBytes(
    const std::filesystem::path& file,
    const std::function<bool(const std::function<bool(const void*, std::size_t)>&)>& produce) {
  pc::TextResult<std::unique_ptr<pc::host::OutputFile>> out = pc::host::OutputFile::Create(file.string());
  if (!out) return out.error();
  pc::host::OutputFile& opened = **out;
  const bool ok = produce([&opened](const void* data, std::size_t n) { return opened.Write(data, n); });
  if (!opened.Close() || !ok) return file.string() + ": cannot be written";
  return {};
}

pc::TextResult<> MakeOutputDirectory(const std::filesystem::path& dir) {
  std::error_code code;
  if (std::filesystem::is_symlink(dir, code)) return dir.string() + ": is a symbolic link and is not written through";
  std::filesystem::create_directories(dir, code);
  if (code || !std::filesystem::is_directory(dir))
    return dir.string() + ": " + (code ? code.message() : std::string("not a directory"));
  return {};
}

}  // namespace report
