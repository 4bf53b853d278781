// SPDX-License-Identifier: GPL-3.0-or-later
// Dates: date texts (month, day, year separated by "-" or "/") and day
// numbers (year * 1000 + day of the year).
//
// A date text holding both separators is split at whichever comes first
// each time, so 12-25/1990 reads as 12-25-1990. A month or day that does not
// fit in 16 bits, a year that does not fit in 32 bits, or a date whose day
// number would leave the 32-bit range reads as day number 0, which shows as
// "00-00-0000".
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "values/values.h"

namespace values {

namespace {

// Days before each month of a common year, three digits per month from
// position 3 * m (counted from 1).
constexpr std::string_view kDaysBeforeMonth = "--000031059090120151181212243273304334";

int DaysBeforeMonth(int m) {
  std::string_view entry = kDaysBeforeMonth.substr(static_cast<std::size_t>(3 * m - 1), 3);
  return (entry[0] - '0') * 100 + (entry[1] - '0') * 10 + (entry[2] - '0');
}

bool IsLeap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || (year / 100) % 4 == 0); }

std::int64_t DayOfYearWide(std::int64_t month, std::int64_t day, std::int64_t year) {
  if (month > 2) day -= IsLeap(year) ? 1 : 2;
  if (month > 7) {
    month -= 7;
    day += 214;
  }
  return 30 * month + day - 30 + month / 2;
}

// The number read from the start of text, rounded half to even, if it lies
// within [low, high].
std::optional<std::int64_t> ReadRounded(std::string_view text, double low, double high) {
  double value = std::nearbyint(ReadNumberPrefix(text));
  if (!(value >= low && value <= high)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The text after the first "-" or "/", or the whole text when it has none.
std::string_view AfterSeparator(std::string_view text) {
  std::size_t at = text.find_first_of("-/");
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

std::string TwoDigits(std::int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits.substr(digits.size() - 2);
}

std::string LastFour(std::int64_t year) {
  std::string digits = std::to_string(year);
  return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

constexpr double kInt16Low = std::numeric_limits<std::int16_t>::min();
constexpr double kInt16High = std::numeric_limits<std::int16_t>::max();
constexpr double kInt32Low = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32High = std::numeric_limits<std::int32_t>::max();

}  // namespace

namespace {

// The value of the digit at text[at], above 9 when it is not a digit.
unsigned DigitAt(std::string_view text, std::size_t at) { return static_cast<unsigned>(text[at] - '0'); }
bool IsDateSeparator(char c) { return c == '-' || c == '/'; }

// The date as the program writes it, "mm-dd-yyyy" (or with "/"), read
// without the general number reader: the same day number, no allocation.
std::optional<std::int32_t> WrittenDateNumber(std::string_view text) {
  if (text.size() != 10 || !IsDateSeparator(text[2]) || !IsDateSeparator(text[5])) return std::nullopt;
  const unsigned digits[8] = {DigitAt(text, 0), DigitAt(text, 1), DigitAt(text, 3), DigitAt(text, 4),
                              DigitAt(text, 6), DigitAt(text, 7), DigitAt(text, 8), DigitAt(text, 9)};
  for (unsigned digit : digits)
    if (digit > 9) return std::nullopt;
  std::int64_t year = digits[4] * 1000 + digits[5] * 100 + digits[6] * 10 + digits[7];
  if (year < 100) year += 1900;
  const std::int64_t month = digits[0] * 10 + digits[1], day = digits[2] * 10 + digits[3];
  return static_cast<std::int32_t>(year * 1000 + DayOfYearWide(month, day, year));
}

// Any other date text, through the general number reader (kept out of
// line: the written dates' path needs none of its registers).
[[gnu::noinline]] std::int32_t ReadDateNumber(std::string_view text) {
  std::optional<std::int64_t> month = ReadRounded(text, kInt16Low, kInt16High);
  std::string_view rest = AfterSeparator(text);
  std::optional<std::int64_t> day = ReadRounded(rest, kInt16Low, kInt16High);
  std::optional<std::int64_t> year = ReadRounded(AfterSeparator(rest), kInt32Low, kInt32High);
  if (!month || !day || !year) return 0;
  if (*year < 100) *year += 1900;
  std::int64_t number = *year * 1000 + DayOfYearWide(*month, *day, *year);
  if (number < kInt32Low || number > kInt32High) return 0;
  return static_cast<std::int32_t>(number);
}

}  // namespace

std::int32_t DateToNumber(std::string_view text) {
  if (const std::optional<std::int32_t> written = WrittenDateNumber(text)) return *written;
  return ReadDateNumber(text);
}

namespace {

// The digits of a date part, or nullopt when it is empty, too long or not
// all digits.
std::optional<int> DatePart(std::string_view part) {
  if (part.empty() || part.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int DaysInMonth(int month, int year) {
  if (month == 12) return 31;
  const int days = DaysBeforeMonth(month + 1) - DaysBeforeMonth(month);
  return month == 2 && IsLeap(year) ? days + 1 : days;
}

}  // namespace

bool IsCalendarDate(std::string_view text) {
  const std::string date = Trim(text);
  const std::size_t first = date.find_first_of("-/");
  if (first == std::string::npos) return false;
  const std::size_t second = date.find_first_of("-/", first + 1);
  if (second == std::string::npos) return false;
  const std::optional<int> month = DatePart(std::string_view(date).substr(0, first));
  const std::optional<int> day = DatePart(std::string_view(date).substr(first + 1, second - first - 1));
  std::optional<int> year = DatePart(std::string_view(date).substr(second + 1));
  if (!month || !day || !year) return false;
  if (*year < 100) *year += 1900;
  if (*year < 1900 || *month < 1 || *month > 12) return false;
  return *day >= 1 && *day <= DaysInMonth(*month, *year);
}

// Out-of-range months and days give out-of-range results, held to the
// 16-bit range.
std::int16_t DayOfYear(std::int16_t month, std::int16_t day, std::int16_t year) {
  std::int64_t result = DayOfYearWide(month, day, year);
  if (result < kInt16Low) return std::numeric_limits<std::int16_t>::min();
  if (result > kInt16High) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(result);
}

bool IsLeapYear(std::int16_t year) { return IsLeap(year); }

std::string NumberToDate(std::int32_t dayNumber) {
  if (dayNumber < 1900000 || dayNumber > 9999999) return "00-00-0000";
  std::int32_t year = dayNumber / 1000;
  return DayToDate(static_cast<std::int16_t>(dayNumber - 1000 * year), static_cast<std::int16_t>(year));
}

// Always ten characters: a day of the year past the end of December gives
// days above 31, of which the last two digits are shown.
std::string DayToDate(std::int16_t dayOfYear, std::int16_t year) {
  bool leap = IsLeap(year);
  int extra = leap ? 1 : 0;
  int m = 12;
  if (dayOfYear < 60 || (dayOfYear == 60 && leap)) {
    extra = 0;
    m = 2;
  }
  int days = 0;
  for (; m >= 1; --m) {
    days = dayOfYear - (DaysBeforeMonth(m) + extra);
    if (days > 0) break;
  }
  if (m == 0) days = 0;
  return TwoDigits(m) + "-" + TwoDigits(days) + "-" + LastFour(year);
}

}  // namespace values
