// The host's services (platform/host.h) on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#include <io.h>

#include <cstdio>
#include <ctime>

#include "platform/host.h"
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

bool SystemRandomBytes(std::uint8_t* bytes, std::size_t n, std::string& why) {
  while (n > 0) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 20));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) {
      why = "BCryptGenRandom failed (status " + std::to_string(static_cast<unsigned long>(status)) + ")";
      return false;
    }
    bytes += part;
    n -= part;
  }
  return true;
}

std::unique_ptr<DeviceStream> DeviceStream::Open(const std::string& path, std::string& why) {
  why = "cannot open " + path + " (devices are not read on Windows yet)";
  return nullptr;
}

}  // namespace pc::host
