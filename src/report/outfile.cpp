// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/outfile.h"

#include <memory>

#include "platform/host.h"

namespace report {

bool WriteOutputFile(const std::filesystem::path& file, const std::function<void(std::ostream&)>& write,
                     std::string& error) {
  const std::unique_ptr<pc::host::OutputFile> out = pc::host::OutputFile::Create(file.string(), error);
  if (!out) return false;
  write(out->Stream());
  const bool ok = out->Close();
  if (!ok) error = file.string() + ": cannot be written";
  return ok;
}

bool WriteOutputFile(const std::filesystem::path& file, std::string_view content, std::string& error) {
  return WriteOutputFile(
      file, [content](std::ostream& out) { out << content; }, error);
}

bool WriteOutputBytes(const std::filesystem::path& file,
                      const std::function<bool(const std::function<bool(const void*, std::size_t)>&)>& produce,
                      std::string& error) {
  const std::unique_ptr<pc::host::OutputFile> out = pc::host::OutputFile::Create(file.string(), error);
  if (!out) return false;
  const bool ok = produce([&out](const void* data, std::size_t n) { return out->Write(data, n); });
  if (!out->Close() || !ok) {
    error = file.string() + ": cannot be written";
    return false;
  }
  return true;
}

bool MakeOutputDirectory(const std::filesystem::path& dir, std::string& error) {
  std::error_code code;
  if (std::filesystem::is_symlink(dir, code)) {
    error = dir.string() + ": is a symbolic link and is not written through";
    return false;
  }
  std::filesystem::create_directories(dir, code);
  if (code || !std::filesystem::is_directory(dir)) {
    error = dir.string() + ": " + (code ? code.message() : std::string("not a directory"));
    return false;
  }
  return true;
}

}  // namespace report
