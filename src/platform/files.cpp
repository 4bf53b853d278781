// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/internal/host_shared.h"

namespace pc {

ErrorNumber ErrorFromErrno(int errnum) {
  switch (errnum) {
    case 0: return kNoError;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return kPathFileAccessError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP: return kBadFileName;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    default: return kDeviceIOError;
  }
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

namespace internal {

bool EntryExists(const std::string& path) { return Exists(path); }

std::string EntryMatchingCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::size_t PathRootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

}  // namespace internal

File::File(File&& other) noexcept : fd_(other.fd_), position_(other.position_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    position_ = other.position_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

namespace {

bool Writes(File::Mode mode) { return mode != File::Mode::kRead; }

int OpenFlags(File::Mode mode) {
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case File::Mode::kRead: flags |= O_RDONLY; break;
    case File::Mode::kRandom: flags |= O_RDWR | O_CREAT; break;
    case File::Mode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case File::Mode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case File::Mode::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  if (Writes(mode)) flags |= O_NOFOLLOW;
  return flags;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// A symbolic link at path may be written through only when its target is
// an existing file within the link's own directory; then path becomes the
// target itself. False when the link leads anywhere else.
bool ContainLink(std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  const std::string target = RealPath(path);
  const std::string directory = RealPath(DirectoryOf(path));
  if (target.empty() || directory.empty()) return false;
  const std::string inside = directory == "/" ? directory : directory + "/";
  if (target.compare(0, inside.size(), inside) != 0) return false;
  path = target;
  return true;
}

// An existing entry that is not a regular file (a directory, FIFO, device
// or socket) is never opened: opening a FIFO or a device could wait for
// ever, and none of them holds a table.
bool IsOtherThanRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

ErrorNumber OpenError(int err, const std::string& path, File::Mode mode) {
  // A missing directory on the way is "path not found", a missing file
  // where one is only read is "file not found".
  if (err == ENOENT && Writes(mode)) return kPathNotFound;
  if (err == ENOENT) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !Exists(path.substr(0, slash))) return kPathNotFound;
  }
  if (err == EEXIST && mode == File::Mode::kCreateNew) return kFileAlreadyExists;
  if (err == ELOOP || err == ENXIO) return kPathFileAccessError;
  return ErrorFromErrno(err);
}

}  // namespace

ErrorNumber File::Open(std::string_view name, Mode mode) {
  Close();
  std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  if (Writes(mode) && mode != Mode::kCreateNew && !ContainLink(path)) return kPathFileAccessError;
  if (mode != Mode::kCreateNew && IsOtherThanRegular(path)) return kPathFileAccessError;
  int fd = ::open(path.c_str(), OpenFlags(mode), 0644);
  if (fd < 0) return OpenError(errno, path, mode);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kPathFileAccessError;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  position_ = mode == Mode::kAppend ? Length() : 0;
  return kNoError;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
}

std::int64_t File::Length() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

Result<std::size_t> File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
  std::size_t got = 0;
  if (fd_ < 0) return kBadFileNameOrNumber;
  auto* out = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::pread(fd_, out + got, n - got, offset + static_cast<std::int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

ErrorNumber File::WriteSome(std::int64_t offset, const void* data, std::size_t n, std::size_t& done) {
  done = 0;
  if (fd_ < 0) return kBadFileNameOrNumber;
  const auto* in = static_cast<const char*>(data);
  while (done < n) {
    ssize_t w = ::pwrite(fd_, in + done, n - done, offset + static_cast<std::int64_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    done += static_cast<std::size_t>(w);
  }
  return kNoError;
}

void File::CutBackToWholeLine(const char* data, std::size_t done) {
  std::string_view written(data, done);
  std::size_t lineEnd = written.rfind('\n');
  std::int64_t keep = position_ + static_cast<std::int64_t>(lineEnd == std::string_view::npos ? 0 : lineEnd + 1);
  if (::ftruncate(fd_, keep) == 0) position_ = keep;
}

ErrorNumber File::Write(const void* data, std::size_t n) {
  std::size_t done = 0;
  if (const ErrorNumber err = WriteSome(position_, data, n, done)) {
    if (done > 0) CutBackToWholeLine(static_cast<const char*>(data), done);
    return err;
  }
  position_ += static_cast<std::int64_t>(n);
  struct stat st;
  if (fstat(fd_, &st) == 0 && st.st_nlink == 0) return kPathNotFound;
  return kNoError;
}

ErrorNumber File::Sync() {
  if (fd_ < 0) return kBadFileNameOrNumber;
  return ::fdatasync(fd_) == 0 ? kNoError : ErrorFromErrno(errno);
}

ErrorNumber SyncDirectory(std::string_view name) {
  const std::string path = HostPath(name);
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  const ErrorNumber err = ::fsync(fd) == 0 ? kNoError : ErrorFromErrno(errno);
  ::close(fd);
  return err;
}

ErrorNumber MakeDirectory(std::string_view name) {
  std::string path = HostPath(name);
  if (::mkdir(path.c_str(), 0755) == 0) return kNoError;
  return ErrorFromErrno(errno);
}

ErrorNumber RemoveFile(std::string_view name) {
  std::string path = HostPath(name);
  if (::unlink(path.c_str()) == 0) return kNoError;
  return ErrorFromErrno(errno);
}
namespace {

constexpr int kLockRetryMilliseconds = 20;

bool TryLockRange(int fd, std::int64_t offset, std::int64_t length) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  range.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

}  // namespace

ErrorNumber FileLock::Take(std::string_view name, std::int64_t offset, std::int64_t length, int waitMilliseconds) {
  if (const ErrorNumber err = file_.Open(name, File::Mode::kRandom)) return err;
  for (int waited = 0;; waited += kLockRetryMilliseconds) {
    if (TryLockRange(file_.fd_, offset, length)) return kNoError;
    const int err = errno;
    if ((err != EAGAIN && err != EACCES && err != EINTR) || waited >= waitMilliseconds) {
      file_.Close();
      return err == EAGAIN || err == EACCES ? kPermissionDenied : ErrorFromErrno(err);
    }
    ::usleep(kLockRetryMilliseconds * 1000);
  }
}

bool FileExists(std::string_view name) { return Exists(HostPath(name)); }

bool DirectoryExists(std::string_view name) {
  std::string path = HostPath(name);
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramDirectory() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

std::vector<std::string> InstalledDataDirectories() {
  std::vector<std::string> dirs;
  const std::string programDir = ProgramDirectory();
  if (!programDir.empty()) {
    const std::filesystem::path besideBin = std::filesystem::path(programDir) / VESP_DATA_FROM_BINDIR / "";
    dirs.push_back(besideBin.lexically_normal().string());
  }
  const std::string built = std::filesystem::path(VESP_HELP_DIR "/").lexically_normal().string();
  if (std::find(dirs.begin(), dirs.end(), built) == dirs.end()) dirs.push_back(built);
  return dirs;
}

}  // namespace pc
