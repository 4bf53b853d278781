// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437, the PC's character set, and its Unicode forms. The program
// works in CP437 bytes everywhere; only the backends translate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point shown for a CP437 byte (control codes as the PC
// shows them on screen: 1 is a smiling face, 0 and 255 are blanks).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The CP437 byte for a code point, or -1 when CP437 has no such character.
int UnicodeToCp437(char32_t codePoint);
void AppendUtf8(std::string& out, char32_t codePoint);
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace pc
