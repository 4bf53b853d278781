// SPDX-License-Identifier: GPL-3.0-or-later
// Final paths on Windows: the path the file system gives what a handle
// opened, every link on the way resolved. They tell the file layer and the
// host's output files where a link led, also under wine, which follows the
// host's symbolic links whatever the flags of CreateFileW say.
#pragma once

#include <windows.h>

#include <string>

namespace pc::internal {

// "\\?\C:\DATA\F.TXT"; "" when the file system gives none.
std::wstring FinalPath(HANDLE handle);
// The final path of what path names, following links; "" when it cannot
// be reached.
std::wstring FinalPathOf(const std::wstring& path);
// The directory part of path with its separator ("." for a bare name).
std::wstring DirectoryOf(const std::wstring& path);
// True when target lies within directory (both final paths), at any depth.
bool Within(const std::wstring& target, std::wstring directory);
// True when handle opened the entry path names itself, not what a link
// there leads to (names compared as Windows compares them, whatever their
// case).
bool IsEntryItself(HANDLE handle, const std::wstring& path);

}  // namespace pc::internal
