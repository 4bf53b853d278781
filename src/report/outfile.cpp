#include "report/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>

namespace report {

namespace {

// The file opened for writing, emptied; -1 with the reason when it is a
// link, not a plain file, or cannot be made.
int OpenOutput(const std::filesystem::path& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = file.string() + (errno == ELOOP ? ": is a symbolic link and is not written through"
                                            : ": cannot be written (" + std::string(std::strerror(errno)) + ")");
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    error = file.string() + ": is not a plain file and is not written";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool WriteOutputFile(const std::filesystem::path& file, const std::function<void(std::ostream&)>& write,
                     std::string& error) {
  const int fd = OpenOutput(file, error);
  if (fd < 0) return false;
  bool ok = false;
  {
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::out | std::ios::binary);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    ok = static_cast<bool>(out);
  }  // the buffer closes the file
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
  const int fd = OpenOutput(file, error);
  if (fd < 0) return false;
  const auto put = [fd](const void* data, std::size_t n) {
    const char* bytes = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t done = ::write(fd, bytes, n);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      bytes += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  };
  const bool ok = produce(put);
  if (::close(fd) != 0 || !ok) {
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
