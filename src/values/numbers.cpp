// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "values/values.h"

namespace values {

long long RoundHalfEven(double value) { return static_cast<long long>(std::nearbyint(value)); }

namespace {

// The longest prefix of text that forms a decimal number: an optional
// sign, digits and at most one point.
double LeadingNumber(std::string_view text) {
  std::string number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool point = false, digits = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) return 0.0;
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

double ReadNumberPrefix(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0.0;
  return LeadingNumber(text.substr(start));
}

double FieldValue(std::string_view text) {
  std::string packed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') packed += c;
  return LeadingNumber(packed);
}

std::string Trim(std::string_view text, TrimEnds ends, std::string_view characters) {
  const std::size_t last = text.find_last_not_of(characters);
  if (last == std::string_view::npos) return {};
  const std::size_t first = ends == TrimEnds::kBoth ? text.find_first_not_of(characters) : 0;
  return std::string(text.substr(first, last - first + 1));
}

bool SetupFileCanHold(std::string_view directory) {
  return directory.find(',') == std::string_view::npos && !directory.starts_with('"');
}

std::string CompleteDirectory(std::string_view text) {
  std::string directory = Trim(text);
  if (!directory.empty() && directory.back() != '\\') directory += pc::kDirSeparator;
  return directory;
}

std::string SignedDigits(long long n) {
  std::string text = n < 0 ? "-" : " ";
  unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  text += std::to_string(magnitude);
  return text;
}

std::string PrintedNumber(long long n) { return SignedDigits(n) + ' '; }

}  // namespace values
