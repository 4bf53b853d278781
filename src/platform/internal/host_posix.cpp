// SPDX-License-Identifier: GPL-3.0-or-later
// The host's services (platform/host.h) on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/host.h"
#include "platform/internal/fill.h"
#include "platform/internal/host_shared.h"

namespace pc::host {

std::string MachineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

void WriteStandardOutput(const std::string& utf8) { std::fputs(utf8.c_str(), stdout); }

std::string UserConfigDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/";
  return {};
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso = text;
  iso.insert(iso.size() - 2, ":");
  return iso;
}

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

std::string WhyUnreachable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 ? std::strerror(errno) : std::string();
}

namespace {

// Reads from fd to its end; 0, or the errno of the read that failed.
int ReadToEnd(int fd, std::size_t expected, std::string& bytes) {
  bytes.resize(expected);
  std::size_t got = 0;
  int err = 0;
  while (true) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 4096);
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  return err;
}

FileContents Failed(int err) {
  FileContents failed;
  failed.status = err == ENOENT ? FileContents::Status::kMissing : FileContents::Status::kUnreadable;
  failed.why = std::strerror(err);
  return failed;
}

}  // namespace

FileContents ReadRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed(errno);
  FileContents contents;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    contents = Failed(errno);
  } else if (!S_ISREG(st.st_mode)) {
    contents.status = FileContents::Status::kNotRegular;
  } else if (const int err = ReadToEnd(fd, static_cast<std::size_t>(st.st_size), contents.bytes); err != 0) {
    contents = Failed(err);
  }
  ::close(fd);
  return contents;
}

TextResult<> SystemRandomBytes(std::uint8_t* bytes, std::size_t n) {
  const int err = FillByReads(bytes, n, [](std::uint8_t* at, std::size_t count) { return ::getrandom(at, count, 0); });
  if (err != 0) return std::string(std::strerror(err));
  return {};
}

namespace {

class PosixDeviceStream : public DeviceStream {
 public:
  PosixDeviceStream(int fd, bool restoreModes, const termios& modes) : fd_(fd), restore_(restoreModes), saved_(modes) {}
  PosixDeviceStream(const PosixDeviceStream&) = delete;
  PosixDeviceStream& operator=(const PosixDeviceStream&) = delete;
  ~PosixDeviceStream() override {
    if (restore_) ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
  }

  Got Read(std::uint8_t* bytes, std::size_t n, int timeoutMilliseconds, std::size_t& got, std::string& why) override {
    got = 0;
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, timeoutMilliseconds);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return Got::kTimedOut;
      const ssize_t r = polled < 0 ? -1 : ::read(fd_, bytes, n);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r < 0) {
        why = std::strerror(errno);
        return Got::kFailed;
      }
      if (r == 0) return Got::kEnded;
      got = static_cast<std::size_t>(r);
      return Got::kBytes;
    }
  }

 private:
  int fd_;
  bool restore_;
  termios saved_;
};

bool MakeRaw(int fd, termios& saved) {
  if (::tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

}  // namespace

TextResult<std::unique_ptr<DeviceStream>> DeviceStream::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return "cannot open " + path + " (" + std::strerror(errno) + ")";
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return "cannot read " + path + " (it is a directory)";
  }
  termios saved{};
  const bool terminal = ::isatty(fd) != 0;
  if (terminal && !MakeRaw(fd, saved)) {
    std::string why = "cannot put " + path + " in raw mode (" + std::strerror(errno) + ")";
    ::close(fd);
    return why;
  }
  return std::unique_ptr<DeviceStream>(std::make_unique<PosixDeviceStream>(fd, terminal, saved));
}

namespace {

ErrorNumber Errno() { return ErrorFromErrno(errno); }

// A descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

ErrorNumber WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Errno();
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return ::fsync(fd) == 0 ? kNoError : Errno();
}

}  // namespace

PrivateDirectory::~PrivateDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

ErrorNumber PrivateDirectory::Open(const std::string& dir, bool make) {
  if (dir.empty()) return kPathNotFound;
  const std::string name = dir.substr(0, dir.size() - 1);
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir).parent_path().parent_path(), ec);
    if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) return Errno();
  }
  const int opened = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno == ELOOP || errno == ENOTDIR ? kPathFileAccessError : Errno();
  if (fd_ >= 0) ::close(fd_);
  fd_ = opened;
  return kNoError;
}

ErrorNumber PrivateDirectory::ReadFile(std::string_view name, std::size_t limit, std::string& contents) const {
  contents.clear();
  Fd fd(::openat(fd_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno == ELOOP ? kPathFileAccessError : Errno();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Errno();
  if (!S_ISREG(st.st_mode)) return kPathFileAccessError;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Errno();
    if (got == 0) return kNoError;
    contents.append(chunk, static_cast<std::size_t>(got));
    if (contents.size() > limit) return kBadFileNameOrNumber;
  }
}

ErrorNumber PrivateDirectory::CreateOnce(std::string_view name, std::string_view text, int mode) const {
  const std::string temporary = std::string(name) + ".new-" + std::to_string(::getpid());
  ::unlinkat(fd_, temporary.c_str(), 0);
  ErrorNumber err = kNoError;
  {
    Fd fd(::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode)));
    if (fd.get() < 0) return Errno();
    err = WriteAll(fd.get(), text);
  }
  if (err == kNoError && ::linkat(fd_, temporary.c_str(), fd_, std::string(name).c_str(), 0) != 0 && errno != EEXIST) {
    err = Errno();
  }
  ::unlinkat(fd_, temporary.c_str(), 0);
  if (err == kNoError) ::fsync(fd_);
  return err;
}

ErrorNumber PrivateDirectory::Append(std::string_view name, std::string_view text, int mode) const {
  Fd fd(::openat(fd_, std::string(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(mode)));
  if (fd.get() < 0) return errno == ELOOP ? kPathFileAccessError : Errno();
  return WriteAll(fd.get(), text);
}

TextResult<std::unique_ptr<OutputFile>> OutputFile::Create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    return path + (errno == ELOOP ? ": is a symbolic link and is not written through"
                                  : ": cannot be written (" + std::string(std::strerror(errno)) + ")");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return path + ": is not a plain file and is not written";
  }
  return std::unique_ptr<OutputFile>(std::make_unique<internal::DescriptorOutputFile>(fd));
}

}  // namespace pc::host

namespace pc::internal {

long WriteToDescriptor(int fd, const char* bytes, std::size_t n) {
  for (;;) {
    const ssize_t done = ::write(fd, bytes, n);
    if (done >= 0 || errno != EINTR) return static_cast<long>(done);
  }
}

bool CloseDescriptor(int fd) { return ::close(fd) == 0; }

}  // namespace pc::internal
