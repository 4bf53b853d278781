// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/paths_windows.h"

#include <cwchar>

namespace pc::internal {

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

std::wstring FinalPathOf(const std::wstring& path) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring final = FinalPath(handle);
  ::CloseHandle(handle);
  return final;
}

std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator == std::wstring::npos) return L".";
  return path.substr(0, separator + 1);
}

bool Within(const std::wstring& target, std::wstring directory) {
  if (target.empty() || directory.empty()) return false;
  if (directory.back() != L'\\') directory += L'\\';
  return target.size() > directory.size() && ::_wcsnicmp(target.c_str(), directory.c_str(), directory.size()) == 0;
}

bool IsEntryItself(HANDLE handle, const std::wstring& path) {
  std::wstring expected = FinalPathOf(DirectoryOf(path));
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  const std::size_t separator = path.find_last_of(L"/\\");
  expected += separator == std::wstring::npos ? path : path.substr(separator + 1);
  const std::wstring final = FinalPath(handle);
  return !final.empty() && ::_wcsicmp(final.c_str(), expected.c_str()) == 0;
}

}  // namespace pc::internal
