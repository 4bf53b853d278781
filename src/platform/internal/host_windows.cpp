// SPDX-License-Identifier: GPL-3.0-or-later
// The host's services (platform/host.h) on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/host.h"
#include "platform/internal/host_shared.h"
#include "platform/internal/paths_windows.h"
#include "platform/internal/text_windows.h"

namespace pc::host {

namespace {

// The system's text for a Win32 error, without its line end.
std::string SystemText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (n > 0 && !internal::Utf8(std::wstring(text, n), utf8)) utf8.clear();
  ::LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' || utf8.back() == '.'))
    utf8.pop_back();
  return utf8.empty() ? "Windows error " + std::to_string(error) : utf8;
}

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  return internal::Utf16(path, wide) ? wide : std::wstring();
}

// "+01:00" for a local time that is UTC plus an hour.
std::string UtcOffset(const std::tm& local, const std::tm& utc) {
  std::tm asLocal = utc;
  asLocal.tm_isdst = local.tm_isdst;
  std::tm localCopy = local;
  const long minutes = static_cast<long>(std::difftime(std::mktime(&localCopy), std::mktime(&asLocal)) / 60);
  char text[8];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                std::labs(minutes) % 60);
  return text;
}

}  // namespace

std::string MachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  std::string utf8;
  if (!::GetComputerNameW(name, &size) || !internal::Utf8(std::wstring(name, size), utf8)) return {};
  return utf8;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

void WriteStandardOutput(const std::string& utf8) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  std::wstring wide;
  if (!::GetConsoleMode(out, &mode) || !internal::Utf16(utf8, wide)) {
    std::fputs(utf8.c_str(), stdout);
    return;
  }
  std::fflush(stdout);
  DWORD written = 0;
  ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

namespace {

// A variable of the environment in UTF-8; "" when it is not set.
std::string Variable(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  std::string utf8;
  return value != nullptr && internal::Utf8(value, utf8) ? utf8 : std::string();
}

bool IsAbsolute(const std::string& path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  return drive || path.starts_with("\\\\") || path.starts_with("//");
}

}  // namespace

std::string UserConfigDirectory() {
  const std::string config = Variable(L"XDG_CONFIG_HOME");
  if (IsAbsolute(config)) return config + "/";
  const std::string appData = Variable(L"APPDATA");
  return appData.empty() ? std::string() : appData + "/";
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{}, utc{};
  ::localtime_s(&local, &now);
  ::gmtime_s(&utc, &now);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text + UtcOffset(local, utc);
}

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_s(&utc, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  std::string pattern = dir.empty() ? std::string(".") : dir;
  if (pattern.back() != '/' && pattern.back() != '\\') pattern += '/';
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileW(Wide(pattern + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    if (internal::Utf8(entry.cFileName, name)) names.push_back(std::move(name));
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

std::string WhyUnreachable(const std::string& path) {
  if (::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  return SystemText(::GetLastError());
}

FileContents ReadRegularFile(const std::string& path) {
  FileContents contents;
  const HANDLE file =
      ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A directory cannot be opened as a file: it is there, but not regular.
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      contents.status = FileContents::Status::kNotRegular;
    } else {
      contents.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                            ? FileContents::Status::kMissing
                            : FileContents::Status::kUnreadable;
      contents.why = SystemText(error);
    }
    return contents;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    contents.status = FileContents::Status::kNotRegular;
  } else if (!::GetFileSizeEx(file, &size)) {
    contents.status = FileContents::Status::kUnreadable;
    contents.why = SystemText(::GetLastError());
  } else {
    contents.bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    for (;;) {
      if (got == contents.bytes.size()) contents.bytes.resize(contents.bytes.size() + 4096);
      DWORD read = 0;
      if (!::ReadFile(file, contents.bytes.data() + got, static_cast<DWORD>(contents.bytes.size() - got), &read,
                      nullptr)) {
        contents.status = FileContents::Status::kUnreadable;
        contents.why = SystemText(::GetLastError());
        break;
      }
      if (read == 0) break;
      got += read;
    }
    contents.bytes.resize(got);
    if (contents.status != FileContents::Status::kRead) contents.bytes.clear();
  }
  ::CloseHandle(file);
  return contents;
}

TextResult<> SystemRandomBytes(std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 20));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) {
      return "BCryptGenRandom failed (status " + std::to_string(static_cast<unsigned long>(status)) + ")";
    }
    bytes += part;
    n -= part;
  }
  return {};
}

namespace {

// "COM3": a serial port, which the device namespace names "\\.\COM3"
// (COM10 and beyond are found only so).
bool IsPortName(const std::string& path) {
  if (path.size() < 4 || path.size() > 6) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(path[i])) != "COM"[i]) return false;
  for (std::size_t i = 3; i < path.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(path[i]))) return false;
  return path[3] != '0';
}

class WindowsDeviceStream : public DeviceStream {
 public:
  WindowsDeviceStream(HANDLE handle, bool port, const DCB& state, const COMMTIMEOUTS& timeouts)
      : handle_(handle), port_(port), savedState_(state), savedTimeouts_(timeouts) {}
  WindowsDeviceStream(const WindowsDeviceStream&) = delete;
  WindowsDeviceStream& operator=(const WindowsDeviceStream&) = delete;
  ~WindowsDeviceStream() override {
    if (port_) {
      ::SetCommState(handle_, &savedState_);
      ::SetCommTimeouts(handle_, &savedTimeouts_);
    }
    ::CloseHandle(handle_);
  }

  Got Read(std::uint8_t* bytes, std::size_t n, int timeoutMilliseconds, std::size_t& got, std::string& why) override {
    got = 0;
    if (port_ && !WaitAtMost(timeoutMilliseconds, why)) return Got::kFailed;
    if (!port_ && ::GetFileType(handle_) == FILE_TYPE_PIPE) {
      const Got ready = WaitForPipe(timeoutMilliseconds, why);
      if (ready != Got::kBytes) return ready;
    }
    DWORD read = 0;
    if (!::ReadFile(handle_, bytes, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20)), &read, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return Got::kEnded;
      why = SystemText(error);
      return Got::kFailed;
    }
    got = read;
    if (read > 0) return Got::kBytes;
    return port_ ? Got::kTimedOut : Got::kEnded;
  }

 private:
  // A read of the port gives what the line holds at once, else waits up to
  // the time allowed for its first byte and gives it as it comes; nothing
  // at all when that time passes.
  bool WaitAtMost(int milliseconds, std::string& why) {
    if (milliseconds == timeout_) return true;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(std::max(milliseconds, 1));
    if (!::SetCommTimeouts(handle_, &timeouts)) {
      why = SystemText(::GetLastError());
      return false;
    }
    timeout_ = milliseconds;
    return true;
  }

  // A pipe is looked into until bytes are there, its writer has gone or
  // the time allowed has passed.
  Got WaitForPipe(int milliseconds, std::string& why) {
    constexpr DWORD kLook = 10;
    for (DWORD waited = 0;; waited += kLook) {
      DWORD available = 0;
      if (!::PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE) return Got::kEnded;
        why = SystemText(error);
        return Got::kFailed;
      }
      if (available > 0) return Got::kBytes;
      if (waited >= static_cast<DWORD>(milliseconds)) return Got::kTimedOut;
      ::Sleep(kLook);
    }
  }

  HANDLE handle_;
  bool port_;
  DCB savedState_;
  COMMTIMEOUTS savedTimeouts_;
  int timeout_ = -1;
};

// Raw mode, as cfmakeraw gives a terminal line on POSIX: eight data bits,
// no parity, one stop bit, at the speed the port is set to; no flow
// control in either direction, no byte dropped or replaced, and the modem
// lines (DTR, RTS) raised for a generator that draws its power from them.
bool MakeRaw(HANDLE port, const DCB& saved) {
  DCB raw = saved;
  raw.DCBlength = sizeof raw;
  raw.fBinary = TRUE;
  raw.fParity = FALSE;
  raw.ByteSize = 8;
  raw.Parity = NOPARITY;
  raw.StopBits = ONESTOPBIT;
  raw.fOutxCtsFlow = FALSE;
  raw.fOutxDsrFlow = FALSE;
  raw.fDsrSensitivity = FALSE;
  raw.fDtrControl = DTR_CONTROL_ENABLE;
  raw.fRtsControl = RTS_CONTROL_ENABLE;
  raw.fOutX = FALSE;
  raw.fInX = FALSE;
  raw.fErrorChar = FALSE;
  raw.fNull = FALSE;
  raw.fAbortOnError = FALSE;
  return ::SetCommState(port, &raw) != 0;
}

}  // namespace

TextResult<std::unique_ptr<DeviceStream>> DeviceStream::Open(const std::string& path) {
  const bool portName = IsPortName(path);
  const std::wstring wide = Wide(portName ? "\\\\.\\" + path : path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (!portName && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "cannot read " + path + " (it is a directory)";
  }
  // A port is opened for this program alone, as Windows requires.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, portName ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return "cannot open " + path + " (" + SystemText(::GetLastError()) + ")";
  }
  DCB state{};
  state.DCBlength = sizeof state;
  COMMTIMEOUTS timeouts{};
  const bool port =
      ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetCommState(handle, &state) && ::GetCommTimeouts(handle, &timeouts);
  if (port && !MakeRaw(handle, state)) {
    std::string why = "cannot put " + path + " in raw mode (" + SystemText(::GetLastError()) + ")";
    ::CloseHandle(handle);
    return why;
  }
  return std::unique_ptr<DeviceStream>(std::make_unique<WindowsDeviceStream>(handle, port, state, timeouts));
}

namespace {

HANDLE AsHandle(int value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }

ErrorNumber FromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND: return kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return kPathFileAccessError;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    default: return kDeviceIOError;
  }
}

// A handle of a file or directory itself, never of what a link leads to.
HANDLE OpenNoFollow(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

bool IsPlainFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

ErrorNumber WriteWhole(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD done = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30)), &done,
                     nullptr))
      return FromWin32(::GetLastError());
    text.remove_prefix(done);
  }
  return ::FlushFileBuffers(handle) ? kNoError : FromWin32(::GetLastError());
}

}  // namespace

// The directory is kept open (so it cannot be renamed or removed
// meanwhile) and its files are reached by its final path. Windows gives
// the directories under the user's profile to the user alone; no rights
// are set beyond those.
PrivateDirectory::~PrivateDirectory() {
  if (fd_ >= 0) ::CloseHandle(AsHandle(fd_));
}

ErrorNumber PrivateDirectory::Open(const std::string& dir, bool make) {
  if (dir.empty()) return kPathNotFound;
  const std::wstring name = Wide(dir.substr(0, dir.size() - 1));
  if (name.empty()) return kBadFileName;
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
    if (!::CreateDirectoryW(name.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return FromWin32(::GetLastError());
  }
  const HANDLE opened = OpenNoFollow(name, FILE_LIST_DIRECTORY, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (opened == INVALID_HANDLE_VALUE) return FromWin32(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(opened);
    return kPathFileAccessError;
  }
  if (fd_ >= 0) ::CloseHandle(AsHandle(fd_));
  fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(opened));
  return kNoError;
}

namespace {

// The wide path of a file in the directory held open by handle.
std::wstring Inside(int directory, std::string_view name) {
  const std::wstring path = internal::FinalPath(AsHandle(directory));
  const std::wstring file = Wide(std::string(name));
  return path.empty() || file.empty() ? std::wstring() : path + L"\\" + file;
}

}  // namespace

ErrorNumber PrivateDirectory::ReadFile(std::string_view name, std::size_t limit, std::string& contents) const {
  contents.clear();
  const std::wstring path = Inside(fd_, name);
  const HANDLE file = OpenNoFollow(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return FromWin32(::GetLastError());
  ErrorNumber err = IsPlainFile(file) && internal::IsEntryItself(file, path) ? kNoError : kPathFileAccessError;
  char chunk[4096];
  while (err == kNoError) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) err = FromWin32(::GetLastError());
    if (err != kNoError || got == 0) break;
    contents.append(chunk, got);
    if (contents.size() > limit) err = kBadFileNameOrNumber;
  }
  ::CloseHandle(file);
  return err;
}

ErrorNumber PrivateDirectory::CreateOnce(std::string_view name, std::string_view text, int) const {
  const std::wstring final = Inside(fd_, name);
  const std::wstring temporary = Inside(fd_, std::string(name) + ".new-" + std::to_string(ProcessId()));
  if (final.empty() || temporary.empty()) return kBadFileName;
  ::DeleteFileW(temporary.c_str());
  const HANDLE file = OpenNoFollow(temporary, GENERIC_WRITE, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) return FromWin32(::GetLastError());
  ErrorNumber err = WriteWhole(file, text);
  ::CloseHandle(file);
  // Moved into place only where no file of that name is yet.
  if (err == kNoError && !::MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_WRITE_THROUGH) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS)
    err = FromWin32(::GetLastError());
  ::DeleteFileW(temporary.c_str());
  return err;
}

// A missing file is made with CREATE_NEW, which a link to nowhere refuses
// (under wine such a link is not seen as a file at all); one that another
// writer made meanwhile is opened as it is.
ErrorNumber PrivateDirectory::Append(std::string_view name, std::string_view text, int) const {
  const std::wstring path = Inside(fd_, name);
  const DWORD access = FILE_APPEND_DATA | SYNCHRONIZE;
  const bool present = ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  HANDLE file = OpenNoFollow(path, access, present ? OPEN_EXISTING : CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE && !present &&
      (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
    file = OpenNoFollow(path, access, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) return kPathFileAccessError;
  }
  if (file == INVALID_HANDLE_VALUE) return FromWin32(::GetLastError());
  const ErrorNumber err =
      IsPlainFile(file) && internal::IsEntryItself(file, path) ? WriteWhole(file, text) : kPathFileAccessError;
  ::CloseHandle(file);
  return err;
}

// The file itself is opened, never what a link in its place leads to: a
// reparse point is refused by its attributes, a link that wine follows by
// the final path of what was opened, and a new file is made with
// CREATE_NEW, which a link to nowhere refuses. Emptied once it passed.
TextResult<std::unique_ptr<OutputFile>> OutputFile::Create(const std::string& path) {
  const std::wstring wide = Wide(path);
  const std::string throughLink = path + ": is a symbolic link and is not written through";
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return throughLink;
  }
  const bool present = attributes != INVALID_FILE_ATTRIBUTES;
  const HANDLE file = OpenNoFollow(wide, GENERIC_WRITE, present ? OPEN_EXISTING : CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return !present && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
               ? throughLink
               : path + ": cannot be written (" + SystemText(error) + ")";
  }
  if (!internal::IsEntryItself(file, wide)) {
    ::CloseHandle(file);
    return throughLink;
  }
  FILE_END_OF_FILE_INFO empty{};
  if (!IsPlainFile(file) || !::SetFileInformationByHandle(file, FileEndOfFileInfo, &empty, sizeof empty)) {
    ::CloseHandle(file);
    return path + ": is not a plain file and is not written";
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    return path + ": cannot be written";
  }
  return std::unique_ptr<OutputFile>(std::make_unique<internal::DescriptorOutputFile>(fd));
}

}  // namespace pc::host

namespace pc::internal {

long WriteToDescriptor(int fd, const char* bytes, std::size_t n) {
  return ::_write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}

bool CloseDescriptor(int fd) { return ::_close(fd) == 0; }

}  // namespace pc::internal
