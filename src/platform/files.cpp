#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pc {

int ErrorFromErrno(int errnum) {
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

// The entry of dir whose name equals name ignoring case, or name itself.
std::string MatchCase(const std::string& dir, const std::string& name) {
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

}  // namespace

std::string HostPath(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  std::string result;
  std::size_t start = 0;
  if (!text.empty() && text[0] == '/') {
    result = "/";
    start = 1;
  }
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      std::string candidate = result + part;
      if (part != "." && part != ".." && !Exists(candidate)) {
        std::string dir = result.empty() ? "." : result;
        candidate = result + MatchCase(dir, part);
      }
      result = candidate;
    }
    if (slash == std::string::npos) break;
    if (!result.empty() && result.back() != '/') result += '/';
    start = slash + 1;
  }
  return result;
}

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

int File::Open(std::string_view name, Mode mode) {
  Close();
  std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kRandom: flags |= O_RDWR | O_CREAT; break;
    case Mode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    int err = errno;
    // A missing directory on the way is "path not found", a missing file
    // where one is only read is "file not found".
    if (err == ENOENT && mode != Mode::kRead) return kPathNotFound;
    if (err == ENOENT) {
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0 && !Exists(path.substr(0, slash))) return kPathNotFound;
    }
    return ErrorFromErrno(err);
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kPathFileAccessError;
  }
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

int File::ReadAt(std::int64_t offset, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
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
  return kNoError;
}

int File::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
  if (fd_ < 0) return kBadFileNameOrNumber;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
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

int File::Write(const void* data, std::size_t n) {
  int err = WriteAt(position_, data, n);
  if (err == kNoError) position_ += static_cast<std::int64_t>(n);
  return err;
}

int File::Sync() {
  if (fd_ < 0) return kBadFileNameOrNumber;
  return ::fdatasync(fd_) == 0 ? kNoError : ErrorFromErrno(errno);
}

int MakeDirectory(std::string_view name) {
  std::string path = HostPath(name);
  if (::mkdir(path.c_str(), 0755) == 0) return kNoError;
  return ErrorFromErrno(errno);
}

int RemoveFile(std::string_view name) {
  std::string path = HostPath(name);
  if (::unlink(path.c_str()) == 0) return kNoError;
  return ErrorFromErrno(errno);
}

bool FileExists(std::string_view name) { return Exists(HostPath(name)); }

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

int ReadWholeFile(std::string_view name, std::string& contents) {
  contents.clear();
  File f;
  if (int err = f.Open(name, File::Mode::kRead)) return err;
  std::int64_t length = f.Length();
  contents.resize(static_cast<std::size_t>(length));
  std::size_t got = 0;
  int err = f.ReadAt(0, contents.data(), contents.size(), got);
  contents.resize(got);
  return err;
}

}  // namespace pc
