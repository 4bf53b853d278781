// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 and the UTF-16 of the wide Win32 calls.
#pragma once

#include <string>

namespace pc::internal {

// False when the text is not valid UTF-8 (or UTF-16).
bool Utf16(const std::string& utf8, std::wstring& wide);
bool Utf8(const std::wstring& wide, std::string& utf8);

}  // namespace pc::internal
