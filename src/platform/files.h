// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "platform/result.h"

namespace pc {

[[nodiscard]] ErrorNumber ErrorFromErrno(int errnum);

// The host path for a DOS-style name.
std::string HostPath(std::string_view name);
// The separator appended to completed directory texts: a backslash, as
// the DOS program writes them; a backslash and "/" are read alike.
constexpr char kDirSeparator = '\\';

class File {
 public:
  enum class Mode {
    kRead,       // existing file, read only
    kRandom,     // read and write, a missing file is created, never truncated
    kCreate,     // write, created anew (an existing file is emptied)
    kAppend,     // write at the end, a missing file is created
    kCreateNew,  // write, a new file only: an existing name is error 58
  };
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Returns an error number, kNoError on success. Only regular files are opened
  // (anything else is error 75), and opening never waits on a FIFO or a
  // device. A mode that writes never follows a symbolic link whose target
  // lies outside the link's own directory (error 75).
  [[nodiscard]] ErrorNumber Open(std::string_view name, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  std::int64_t Length() const;
  // Reads up to n bytes at offset; gives how many arrived (fewer at the
  // file's end).
  [[nodiscard]] Result<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t n);
  [[nodiscard]] ErrorNumber WriteAt(std::int64_t offset, const void* data, std::size_t n);
  // Writes lines of text at the end of what this handle wrote so far (or
  // the file's end). A write that fails part-way (a full disk) cuts the
  // file back to the end of its last whole line. A file that has lost its
  // last name meanwhile (its directory removed) gives error 76 after the
  // write, so that nothing more is written into a deleted file.
  [[nodiscard]] ErrorNumber Write(const void* data, std::size_t n);
  [[nodiscard]] ErrorNumber Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Everything written is already with the operating system; this asks it
  // to put the data on the disk.
  [[nodiscard]] ErrorNumber Sync();

 private:
  ErrorNumber WriteSome(std::int64_t offset, const void* data, std::size_t n, std::size_t& done);
  void CutBackToWholeLine(const char* data, std::size_t done);

  int fd_ = -1;  // a descriptor; on Windows a handle (which fits 32 bits)
  std::int64_t position_ = 0;
  bool appends_ = false;  // kAppend: every write goes to the file's end
  friend class FileLock;
};

// An advisory write lock on a byte range of a file. It is an
// open-file-description fcntl lock: it belongs to this object alone, so two
// locks of one process exclude each other as those of two processes do,
// closing another handle of the same file leaves it in place, and the
// operating system drops it when the process ends. fcntl locks reach the
// server of a network file system. On Windows it is a LockFileEx lock on
// the object's own handle, alike in all of this; a lock to the file's end
// (length 0) is taken there on a range far past any data, since Windows
// keeps other handles from locked bytes.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on `length` bytes from `offset` of the file, opened as
  // File::Mode::kRandom opens it (created when missing), trying again until
  // `waitMilliseconds` have passed; a lock that another holder keeps all
  // that time gives kPermissionDenied.
  [[nodiscard]] ErrorNumber Take(std::string_view name, std::int64_t offset, std::int64_t length, int waitMilliseconds);
  bool Held() const { return file_.IsOpen(); }
  void Release() { file_.Close(); }

 private:
  File file_;
};

[[nodiscard]] ErrorNumber MakeDirectory(std::string_view name);
// Puts a directory's entries on the disk (after a file was created in it,
// so that the file is found after a power cut); "" is the current directory.
[[nodiscard]] ErrorNumber SyncDirectory(std::string_view name);
[[nodiscard]] ErrorNumber RemoveFile(std::string_view name);
bool FileExists(std::string_view name);
// True when name is an existing directory; "" is the current directory.
bool DirectoryExists(std::string_view name);
// The directory holding the running program, ending in "/"; "" if unknown.
std::string ProgramDirectory();
// Where the files installed with the programs (help files, fonts) are
// looked for, each ending in "/": the installation's data directory
// reached from the running program's own directory (found even when the
// installation was moved to another prefix), then the one the programs
// were built for.
std::vector<std::string> InstalledDataDirectories();
// A whole file's bytes.
[[nodiscard]] Result<std::string> ReadWholeFile(std::string_view name);
// At most limit bytes from the start of a file.
[[nodiscard]] Result<std::string> ReadFileStart(std::string_view name, std::size_t limit);

}  // namespace pc
