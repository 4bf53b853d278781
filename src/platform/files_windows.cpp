// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer (platform/files.h) on Windows: UTF-8 names converted to
// UTF-16 for the wide Win32 calls, regular files only, byte-range locks
// with LockFileEx.
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/files.h"
#include "platform/internal/host_shared.h"
#include "platform/internal/paths_windows.h"
#include "platform/internal/text_windows.h"

namespace pc {

namespace {

using internal::DirectoryOf;
using internal::FinalPath;
using internal::FinalPathOf;
using internal::Within;

ErrorNumber ErrorFromWin32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return kNoError;
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return kPathNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return kPathFileAccessError;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION:
    case ERROR_INVALID_PARAMETER: return kBadFileName;
    case ERROR_NOT_READY: return kDiskNotReady;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH: return kDeviceUnavailable;
    default: return kDeviceIOError;
  }
}

ErrorNumber LastError() { return ErrorFromWin32(::GetLastError()); }

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

DWORD Attributes(const std::string& path) {
  std::wstring wide;
  if (!internal::Utf16(path.empty() ? std::string(".") : path, wide)) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(wide.c_str());
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

}  // namespace

namespace internal {

bool EntryExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

// Windows finds names whatever their case by itself: a name it did not
// find has no other case to be found by.
std::string EntryMatchingCase(const std::string&, const std::string& name) { return name; }

// A network path's "//" stays; so does the "/" of a path from the drive's
// root.
std::size_t PathRootLength(std::string_view path) {
  if (path.starts_with("//")) return 2;
  return path.starts_with('/') ? 1 : 0;
}

}  // namespace internal

File::File(File&& other) noexcept : fd_(other.fd_), position_(other.position_), appends_(other.appends_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    position_ = other.position_;
    appends_ = other.appends_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

namespace {

bool Writes(File::Mode mode) { return mode != File::Mode::kRead; }

DWORD Access(File::Mode mode) {
  switch (mode) {
    case File::Mode::kRead: return GENERIC_READ;
    case File::Mode::kRandom: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_WRITE;
  }
}

ErrorNumber OpenError(DWORD error, File::Mode mode) {
  if (error == ERROR_FILE_NOT_FOUND && Writes(mode)) return kPathNotFound;
  if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && mode == File::Mode::kCreateNew)
    return kFileAlreadyExists;
  return ErrorFromWin32(error);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsReparsePoint(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HANDLE OpenEntry(const std::wstring& path, File::Mode mode, DWORD disposition) {
  return ::CreateFileW(path.c_str(), Access(mode), kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens a file to write without following a link out of its directory:
// the entry itself is opened (a symbolic link or a junction as the
// reparse point it is), and a link is written through only when its target
// is an existing file within the link's own directory, as on POSIX. Wine
// follows the host's links whatever the flags say, so the final path of
// what was opened is checked too. Nothing is created or emptied through a
// link: a missing file is made with CREATE_NEW (which a link to nowhere
// refuses), kCreate empties the file only once it passed.
ErrorNumber OpenToWrite(const std::wstring& path, File::Mode mode, HANDLE& opened) {
  const bool present = ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool makeNew = mode == File::Mode::kCreateNew || !present;
  HANDLE handle = OpenEntry(path, mode, makeNew ? CREATE_NEW : OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A name that is taken although no file answers to it is a link to
    // nowhere; one made meanwhile by another writer is opened as it is.
    if (mode == File::Mode::kCreateNew || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS))
      return OpenError(error, mode);
    handle = OpenEntry(path, mode, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
      return ::GetLastError() == ERROR_FILE_NOT_FOUND ? kPathFileAccessError : OpenError(::GetLastError(), mode);
  }
  const std::wstring directory = FinalPathOf(DirectoryOf(path));
  if (IsReparsePoint(handle)) {
    ::CloseHandle(handle);
    const std::wstring target = FinalPathOf(path);
    if (!Within(target, directory)) return kPathFileAccessError;
    handle = OpenEntry(target, mode, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return OpenError(::GetLastError(), mode);
  }
  FILE_END_OF_FILE_INFO empty{};
  if (IsReparsePoint(handle) || !Within(FinalPath(handle), directory) ||
      (mode == File::Mode::kCreate && !makeNew &&
       !::SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof empty))) {
    ::CloseHandle(handle);
    return kPathFileAccessError;
  }
  opened = handle;
  return kNoError;
}

}  // namespace

ErrorNumber File::Open(std::string_view name, Mode mode) {
  Close();
  const std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  std::wstring wide;
  if (!internal::Utf16(path, wide)) return kBadFileName;
  // A directory is refused by CreateFileW itself (access denied without
  // backup semantics), a device by its type below.
  const DWORD attributes = Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && mode != Mode::kCreateNew)
    return kPathFileAccessError;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (Writes(mode)) {
    if (const ErrorNumber err = OpenToWrite(wide, mode, handle)) return err;
  } else {
    handle =
        ::CreateFileW(wide.c_str(), Access(mode), kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenError(::GetLastError(), mode);
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return kPathFileAccessError;
  }
  fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
  appends_ = mode == Mode::kAppend;
  position_ = appends_ ? Length() : 0;
  return kNoError;
}

void File::Close() {
  if (fd_ >= 0) ::CloseHandle(Handle(fd_));
  fd_ = -1;
  position_ = 0;
  appends_ = false;
}

std::int64_t File::Length() const {
  LARGE_INTEGER size{};
  if (fd_ < 0 || !::GetFileSizeEx(Handle(fd_), &size)) return 0;
  return size.QuadPart;
}

Result<std::size_t> File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
  std::size_t got = 0;
  if (fd_ < 0) return kBadFileNameOrNumber;
  auto* out = static_cast<char*>(buffer);
  while (got < n) {
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(got));
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - got, std::numeric_limits<DWORD>::max() / 2));
    DWORD read = 0;
    if (!::ReadFile(Handle(fd_), out + got, ask, &read, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

ErrorNumber File::WriteSome(std::int64_t offset, const void* data, std::size_t n, std::size_t& done) {
  done = 0;
  if (fd_ < 0) return kBadFileNameOrNumber;
  const auto* in = static_cast<const char*>(data);
  while (done < n) {
    // An appending handle writes at the file's end, wherever another
    // writer has put it meanwhile.
    OVERLAPPED at = appends_ ? At(-1) : At(offset + static_cast<std::int64_t>(done));
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - done, std::numeric_limits<DWORD>::max() / 2));
    DWORD written = 0;
    if (!::WriteFile(Handle(fd_), in + done, ask, &written, &at)) return LastError();
    done += written;
  }
  return kNoError;
}

void File::CutBackToWholeLine(const char* data, std::size_t done) {
  std::string_view written(data, done);
  std::size_t lineEnd = written.rfind('\n');
  std::int64_t keep = position_ + static_cast<std::int64_t>(lineEnd == std::string_view::npos ? 0 : lineEnd + 1);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = keep;
  if (::SetFileInformationByHandle(Handle(fd_), FileEndOfFileInfo, &end, sizeof end)) position_ = keep;
}

ErrorNumber File::Write(const void* data, std::size_t n) {
  std::size_t done = 0;
  if (const ErrorNumber err = WriteSome(position_, data, n, done)) {
    if (done > 0) CutBackToWholeLine(static_cast<const char*>(data), done);
    return err;
  }
  position_ += static_cast<std::int64_t>(n);
  FILE_STANDARD_INFO info{};
  if (::GetFileInformationByHandleEx(Handle(fd_), FileStandardInfo, &info, sizeof info) &&
      (info.DeletePending || info.NumberOfLinks == 0))
    return kPathNotFound;
  return kNoError;
}

ErrorNumber File::Sync() {
  if (fd_ < 0) return kBadFileNameOrNumber;
  return ::FlushFileBuffers(Handle(fd_)) ? kNoError : LastError();
}

// Windows keeps a directory's entries with the file system's own journal:
// there is nothing to flush beyond checking that the directory is there.
ErrorNumber SyncDirectory(std::string_view name) { return DirectoryExists(name) ? kNoError : kPathNotFound; }

ErrorNumber MakeDirectory(std::string_view name) {
  std::wstring wide;
  if (!internal::Utf16(HostPath(name), wide)) return kBadFileName;
  return ::CreateDirectoryW(wide.c_str(), nullptr) ? kNoError : LastError();
}

ErrorNumber RemoveFile(std::string_view name) {
  std::wstring wide;
  if (!internal::Utf16(HostPath(name), wide)) return kBadFileName;
  return ::DeleteFileW(wide.c_str()) ? kNoError : LastError();
}

namespace {

constexpr int kLockRetryMilliseconds = 20;

// Windows locks are mandatory: locked bytes cannot be read or written
// through another handle, the process's own included. A lock to the end of
// the file (length 0) is therefore taken on a range that no file's data
// reaches, far past the journal's marks as well.
constexpr std::uint64_t kWholeFileBase = std::uint64_t{1} << 62;

bool TryLockRange(HANDLE handle, std::int64_t offset, std::int64_t length) {
  const std::uint64_t start = length == 0 ? kWholeFileBase + static_cast<std::uint64_t>(offset) : offset;
  const std::uint64_t count = length == 0 ? kWholeFileBase : static_cast<std::uint64_t>(length);
  OVERLAPPED at = At(static_cast<std::int64_t>(start));
  return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      static_cast<DWORD>(count & 0xFFFFFFFFu), static_cast<DWORD>(count >> 32), &at) != 0;
}

}  // namespace

ErrorNumber FileLock::Take(std::string_view name, std::int64_t offset, std::int64_t length, int waitMilliseconds) {
  if (const ErrorNumber err = file_.Open(name, File::Mode::kRandom)) return err;
  for (int waited = 0;; waited += kLockRetryMilliseconds) {
    if (TryLockRange(Handle(file_.fd_), offset, length)) return kNoError;
    const DWORD error = ::GetLastError();
    const bool held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    if (!held || waited >= waitMilliseconds) {
      file_.Close();
      return held ? kPermissionDenied : ErrorFromWin32(error);
    }
    ::Sleep(kLockRetryMilliseconds);
  }
}

bool FileExists(std::string_view name) { return Attributes(HostPath(name)) != INVALID_FILE_ATTRIBUTES; }

bool DirectoryExists(std::string_view name) {
  const DWORD attributes = Attributes(HostPath(name));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::string utf8;
  if (!internal::Utf8(path, utf8)) return {};
  const std::size_t separator = utf8.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : utf8.substr(0, separator + 1);
}

// The help files and fonts are unpacked beside the programs.
std::vector<std::string> InstalledDataDirectories() {
  std::string programDir = ProgramDirectory();
  if (programDir.empty()) return {};
  return {programDir};
}

}  // namespace pc
