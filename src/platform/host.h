// SPDX-License-Identifier: GPL-3.0-or-later
// The host's services beyond the emulated PC, for the journal, the random
// sources and the report: the machine's name and the process, wall-clock
// time stamps, a directory's names, a regular file read whole, the
// operating system's random generator, a device read as bytes come, the
// user's private directory and output files that follow no link.
// Each host has its own implementation (platform/internal/host_posix.cpp);
// no module above the platform calls the host itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

namespace pc::host {

// The machine's network name; empty when the host does not give one.
std::string MachineName();
// The running program's process number.
long ProcessId();
// True when the standard error stream goes to a terminal.
bool StandardErrorIsTerminal();
// Writes UTF-8 text to standard output: to a Windows console as its
// characters, whatever the console's code page; elsewhere as the bytes.
void WriteStandardOutput(const std::string& utf8);
// The directory of the user's own settings, ending in "/":
// $XDG_CONFIG_HOME where it is an absolute path, else ~/.config/ (POSIX)
// or the roaming application data folder, %APPDATA% (Windows); "" when
// the host names none.
std::string UserConfigDirectory();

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
// host interrupts is made again); or the host's text for why not.
TextResult<> SystemRandomBytes(std::uint8_t* bytes, std::size_t n);

// A character device, a pipe or a file, read as its bytes come. A terminal
// line is put in raw mode (no echo, no line editing, no translation, every
// byte as it arrives) and given back its modes when the stream closes. On
// Windows a serial port is named as COM3 (SetCommState: eight data bits,
// no parity, one stop bit at the port's speed, no flow control; given
// back its state when the stream closes).
class DeviceStream {
 public:
  enum class Got { kBytes, kTimedOut, kEnded, kFailed };

  // Opened without waiting: a FIFO with no writer yet, or a serial line
  // without carrier, would otherwise block with no time limit. Or why not
  // ("cannot open PATH (...)", "cannot read PATH (it is a directory)",
  // "cannot put PATH in raw mode (...)").
  static TextResult<std::unique_ptr<DeviceStream>> Open(const std::string& path);
  virtual ~DeviceStream() = default;
  // Waits at most timeoutMilliseconds for bytes, then takes what there is,
  // at most n (got says how many); the host's text in why for kFailed.
  // Written back: the bytes go into the caller's buffer, and of four outcomes two carry more.
  virtual Got Read(std::uint8_t* bytes, std::size_t n, int timeoutMilliseconds, std::size_t& got, std::string& why) = 0;
};

// A directory of the user's own (the station's key and its journals),
// opened without following a symbolic link; so are the files in it.
class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  ~PrivateDirectory();

  // Opens dir (ending in "/"); with make, a missing one is made, readable
  // by the user only, with the directories above it. A link in its place
  // is kPathFileAccessError.
  [[nodiscard]] ErrorNumber Open(const std::string& dir, bool make);
  // A regular file of the directory, at most limit bytes (more is
  // kBadFileNameOrNumber); a link or anything else is kPathFileAccessError.
  [[nodiscard]] ErrorNumber ReadFile(std::string_view name, std::size_t limit, std::string& contents) const;
  // Puts a whole file in place under name at once, or leaves the one
  // another process put there first: written under a name of its own, then
  // linked (never replacing an existing name), on the disk.
  [[nodiscard]] ErrorNumber CreateOnce(std::string_view name, std::string_view text, int mode) const;
  // Appends text to the file in one write (made with mode when missing),
  // on the disk.
  [[nodiscard]] ErrorNumber Append(std::string_view name, std::string_view text, int mode) const;

 private:
  int fd_ = -1;
};

// A plain file written anew for the report's outputs: emptied, and
// refused when it is a symbolic link or anything but a plain file.
class OutputFile {
 public:
  // Or why not ("PATH: is a symbolic link and is not written through",
  // "PATH: cannot be written (...)", "PATH: is not a plain file and is not
  // written").
  static TextResult<std::unique_ptr<OutputFile>> Create(const std::string& path);
  virtual ~OutputFile() = default;
  // The file as a stream; or written a piece at a time with Write. Close
  // ends either, false when anything failed.
  virtual std::ostream& Stream() = 0;
  [[nodiscard]] virtual bool Write(const void* data, std::size_t n) = 0;
  [[nodiscard]] virtual bool Close() = 0;
};

}  // namespace pc::host
