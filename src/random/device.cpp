// A hardware generator read as a device: raw mode for a terminal line,
// a one-second limit on every wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "random/random.h"

namespace rnd {

namespace {

class DeviceReader : public ByteReader {
 public:
  DeviceReader(int fd, bool restoreModes, const termios& modes) : fd_(fd), restore_(restoreModes), saved_(modes) {}
  DeviceReader(const DeviceReader&) = delete;
  DeviceReader& operator=(const DeviceReader&) = delete;
  ~DeviceReader() override {
    if (restore_) ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
  }

  // Takes what the device has, once it has something: a slow generator's
  // every byte is used as it comes.
  bool Read(std::uint8_t* bytes, std::size_t n, std::size_t& got, std::string& why) override {
    got = 0;
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, kDeviceTimeoutMilliseconds);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        why = "did not answer within a second";
        return false;
      }
      const ssize_t r = polled < 0 ? -1 : ::read(fd_, bytes, n);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r < 0) {
        why = std::string("could not be read (") + std::strerror(errno) + ")";
        return false;
      }
      if (r == 0) {
        why = "came to the end of its data";
        return false;
      }
      got = static_cast<std::size_t>(r);
      return true;
    }
  }

 private:
  int fd_;
  bool restore_;
  termios saved_;
};

// Raw bytes from a terminal line: no echo, no line editing, no character
// translation, every byte as it arrives.
bool MakeRaw(int fd, termios& saved) {
  if (::tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

}  // namespace

std::unique_ptr<ByteReader> OpenDeviceReader(const std::string& path, std::string& why) {
  // Opened without waiting: a FIFO with no writer yet, or a serial line
  // without carrier, would otherwise block here with no time limit.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + path + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    why = "cannot read " + path + " (it is a directory)";
    ::close(fd);
    return nullptr;
  }
  termios saved{};
  const bool terminal = ::isatty(fd) != 0;
  if (terminal && !MakeRaw(fd, saved)) {
    why = "cannot put " + path + " in raw mode (" + std::strerror(errno) + ")";
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DeviceReader>(fd, terminal, saved);
}

}  // namespace rnd
