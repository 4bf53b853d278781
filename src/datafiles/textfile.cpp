// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <limits>
#include <string>

#include "datafiles/datafiles.h"
#include "values/values.h"

using values::PrintedNumber;
using values::RoundHalfEven;

namespace datafiles {

// Writes numbers into text lines and reads comma- or line-separated values back. TextReader moves
// one position through its data: each read takes a value and then its separator, so the next read
// starts at the following value. ParseNumberToken decides what counts as a number, and
// RoundedInRange turns the result into a bounded integer.
void AppendNumber(std::string& line, long long n) { line += PrintedNumber(n); }

void AppendZonedNumber(std::string& line, long long n) {
  constexpr std::size_t kZoneWidth = 14;
  std::size_t remainder = line.size() % kZoneWidth;
  // Pads to the next multiple of 14: a line of 16 characters grows to 28, one of exactly 14 gets
  // no blanks.
  if (remainder != 0) line.append(kZoneWidth - remainder, ' ');
  AppendNumber(line, n);
}

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// A number too long for a double: infinite when it has a whole part other
// than zero, otherwise too small to matter.
double OutOfRangeValue(std::string_view token) {
  // Without a point, find returns npos and the whole token is taken.
  std::string_view whole = token.substr(0, token.find('.'));
  if (whole.find_first_of("123456789") == std::string_view::npos) return 0.0;
  double infinity = std::numeric_limits<double>::infinity();
  return token[0] == '-' ? -infinity : infinity;
}

}  // namespace

// Accepts an optional sign and digits with at most one point. "1e5" and a lone "-" give no value.
std::optional<double> ParseNumberToken(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < token.size(); ++i) {
    char c = token[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  // from_chars takes a leading minus but not a plus, so the plus is dropped.
  std::string_view number = token[0] == '+' ? token.substr(1) : token;
  double value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) return OutOfRangeValue(token);
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

void TextReader::SkipBlanks() {
  while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
}

// After a value: a comma, or one line end (CR, LF or CR LF), is consumed.
void TextReader::SkipSeparator() {
  if (pos_ >= data_.size()) return;
  if (data_[pos_] == ',' || data_[pos_] == '\n') {
    ++pos_;
  } else if (data_[pos_] == '\r') {
    ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  }
}

// Blanks before the item are dropped, those inside or after it are kept. Two adjacent commas
// enclose an empty item, which is not an error.
pc::Result<std::string> TextReader::ReadItem() {
  if (pos_ >= data_.size()) return pc::kInputPastEnd;
  SkipBlanks();
  std::size_t start = pos_;
  while (pos_ < data_.size() && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
  std::string item = data_.substr(start, pos_ - start);
  SkipSeparator();
  return item;
}

pc::Result<double> TextReader::ReadNumber() {
  while (pos_ < data_.size() && (data_[pos_] == ' ' || IsLineEnd(data_[pos_]))) ++pos_;
  if (pos_ >= data_.size()) return pc::kInputPastEnd;
  std::size_t start = pos_;
  while (pos_ < data_.size() && data_[pos_] != ' ' && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
  std::string_view token(data_.data() + start, pos_ - start);
  // The token is empty only when a comma comes first, so ",5" reads as 0 and then 5.
  const std::optional<double> value = token.empty() ? 0.0 : ParseNumberToken(token);
  if (!value) return pc::kTypeMismatch;
  // Without this, the comma in "7 ,5" would stay behind and read as an extra 0.
  SkipBlanks();
  SkipSeparator();
  return *value;
}

std::optional<long long> RoundedInRange(double value, long long lowest, long long highest) {
  // Written as a negated test so that NaN fails too. The margin of one lets 32767.4 through to be
  // rounded; the second check catches 32767.9, which rounds to 32768.
  if (!(value > static_cast<double>(lowest) - 1 && value < static_cast<double>(highest) + 1)) return std::nullopt;
  const long long rounded = RoundHalfEven(value);
  if (rounded < lowest || rounded > highest) return std::nullopt;
  return rounded;
}

}  // namespace datafiles
