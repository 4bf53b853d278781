// SPDX-License-Identifier: GPL-3.0-or-later
// The plain values both programs and the report share, without any screen:
// number texts and readings, trimmed and completed texts, dates and day
// numbers, and the texts of the PC's error numbers. The colour palette
// is in values/colors.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace values {

// The ends of a text Trim takes characters from.
enum class TrimEnds { kBoth, kTrailing };
// The text without the given characters (blanks unless told otherwise) at
// its ends: at both, or only after its last other character.
std::string Trim(std::string_view text, TrimEnds ends = TrimEnds::kBoth, std::string_view characters = " ");
// A directory text as both programs complete it: trimmed; a text that is
// not empty and does not end in "\" gets one ("DATA/" too, read as
// "DATA//" on this system, which is the same directory).
// Empty stays empty: the current directory.
std::string CompleteDirectory(std::string_view text);
// False for a directory text the setup file cannot give back as it was: one
// with a comma (the reader ends a text item there) or one that begins with
// a double quote.
bool SetupFileCanHold(std::string_view directory);

// A number as a window or message text shows it: the sign position (a
// blank or "-") and the digits.
std::string SignedDigits(long long n);
// A number as the PC prints it into a file or onto the screen: its
// SignedDigits and one blank.
std::string PrintedNumber(long long n);
// Rounds to the nearest integer, an exact half to the even neighbour.
long long RoundHalfEven(double value);
// Reading a number from text: leading blanks skipped, then the longest
// prefix that forms a decimal number (sign, digits, one point); 0 if none.
double ReadNumberPrefix(std::string_view text);
// The numeric reading of a field: blanks, tabs and line feeds ignored
// wherever they stand, then the longest leading decimal number; 0 if none.
double FieldValue(std::string_view text);

// Dates: day numbers are year * 1000 + day of the year.
std::int32_t DateToNumber(std::string_view text);
// True for a real calendar date typed as month, day and year separated by
// "-" or "/" (blanks around it allowed), a year below 100 meaning 1900 and
// on, years up to 9999: 02-29-1992 and 12/25/90 are dates, 13-45-2026,
// 02-29-1990 and 12-25 are not.
bool IsCalendarDate(std::string_view text);
std::string NumberToDate(std::int32_t dayNumber);
std::int16_t DayOfYear(std::int16_t month, std::int16_t day, std::int16_t year);
bool IsLeapYear(std::int16_t year);
std::string DayToDate(std::int16_t dayOfYear, std::int16_t year);

// The text of a PC error number as the error report gives it; " " for a
// number it has no text for.
const char* ErrorText(int error);

}  // namespace values
