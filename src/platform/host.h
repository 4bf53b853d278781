// The host's services beyond the emulated PC, for the journal, the random
// sources and the report: the machine's name and the process, wall-clock
// time stamps, a directory's names, a regular file read whole, the
// operating system's random generator and a device read as bytes come.
// Each host has its own implementation (platform/internal/host_posix.cpp);
// no module above the platform calls the host itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc::host {

// The machine's network name; empty when the host does not give one.
std::string MachineName();
// The running program's process number.
long ProcessId();
// True when the standard error stream goes to a terminal.
bool StandardErrorIsTerminal();

// Now in the host's local time with its offset from UTC,
// "2026-12-24T04:05:06+01:00".
std::string LocalTimestamp();
// Now in UTC, "2026-12-24T03:05:06Z".
std::string UtcTimestamp();

// The names of a directory's entries, in the host's order (the
// directory's own "." and ".." among them); none when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& dir);
// Why the host cannot reach path ("No such file or directory"); empty when
// it can.
std::string WhyUnreachable(const std::string& path);

// A regular file read whole, opened read only without waiting on it (a
// FIFO or a device is refused as not regular).
struct FileContents {
  enum class Status { kRead, kMissing, kNotRegular, kUnreadable };
  Status status = Status::kRead;
  std::string bytes;
  std::string why;  // the host's text for kUnreadable ("Permission denied")
};
FileContents ReadRegularFile(const std::string& path);

// Fills n bytes from the operating system's random generator (a call the
// host interrupts is made again); false with the host's text for why.
[[nodiscard]] bool SystemRandomBytes(std::uint8_t* bytes, std::size_t n, std::string& why);

// A character device, a pipe or a file, read as its bytes come. A terminal
// line is put in raw mode (no echo, no line editing, no translation, every
// byte as it arrives) and given back its modes when the stream closes.
class DeviceStream {
 public:
  enum class Got { kBytes, kTimedOut, kEnded, kFailed };

  // Opened without waiting: a FIFO with no writer yet, or a serial line
  // without carrier, would otherwise block with no time limit. Null with
  // why ("cannot open PATH (...)", "cannot put PATH in raw mode (...)").
  static std::unique_ptr<DeviceStream> Open(const std::string& path, std::string& why);
  virtual ~DeviceStream() = default;
  // Waits at most timeoutMilliseconds for bytes, then takes what there is,
  // at most n (got says how many); the host's text in why for kFailed.
  virtual Got Read(std::uint8_t* bytes, std::size_t n, int timeoutMilliseconds, std::size_t& got, std::string& why) = 0;
};

}  // namespace pc::host
