// Files and directories, with the PC's error numbers instead of errno.
//
// Names are DOS-style texts: "\" is read as "/", and an existing file or
// directory is found whatever the case of its name (data copied from a DOS
// disk has upper-case names). New files get exactly the name given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The error numbers of the system's file and run-time error reports.
enum ErrorNumber : int {
  kNoError = 0,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIOError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

int ErrorFromErrno(int errnum);

// The host path for a DOS-style name.
std::string HostPath(std::string_view name);
// The platform's directory separator, appended to directory texts.
constexpr char kDirSeparator = '/';

class File {
 public:
  enum class Mode {
    kRead,    // existing file, read only
    kRandom,  // read and write, a missing file is created, never truncated
    kCreate,  // write, created anew (an existing file is emptied)
    kAppend,  // write at the end, a missing file is created
  };
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Returns an error number, 0 on success.
  int Open(std::string_view name, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  std::int64_t Length() const;
  // Reads up to n bytes at offset; got tells how many arrived.
  int ReadAt(std::int64_t offset, void* buffer, std::size_t n, std::size_t& got);
  int WriteAt(std::int64_t offset, const void* data, std::size_t n);
  // Writes at the end of what this handle wrote so far (or the file's end).
  int Write(const void* data, std::size_t n);
  int Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Everything written is already with the operating system; this asks it
  // to put the data on the disk.
  int Sync();

 private:
  int fd_ = -1;
  std::int64_t position_ = 0;
};

int MakeDirectory(std::string_view name);
int RemoveFile(std::string_view name);
bool FileExists(std::string_view name);
// The directory holding the running program, ending in "/"; "" if unknown.
std::string ProgramDirectory();
// Where the files installed with the programs (help files, fonts) are
// looked for, each ending in "/": the installation's data directory
// reached from the running program's own directory (found even when the
// installation was moved to another prefix), then the one the programs
// were built for.
std::vector<std::string> InstalledDataDirectories();
// Reads a whole file; returns an error number.
int ReadWholeFile(std::string_view name, std::string& contents);

}  // namespace pc
