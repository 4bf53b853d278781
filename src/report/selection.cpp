// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/selection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "datafiles/testkinds.h"
#include "values/values.h"

namespace report {

bool Selection::TakesTest(const std::string& test) const {
  return tests.empty() || std::find(tests.begin(), tests.end(), test) != tests.end();
}

bool Selection::TakesSubject(const std::string& code) const {
  return !subject || (subject->size() == code.size() &&
                      std::equal(code.begin(), code.end(), subject->begin(),
                                 [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }));
}

bool Selection::TakesDate(const std::string& isoDate) const {
  if (!from && !to) return true;
  if (isoDate.empty()) return false;
  return (!from || isoDate >= *from) && (!to || isoDate <= *to);
}

namespace {

bool AllDigits(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + count),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The calendar check is the tester's own, so both take the same dates.
std::optional<std::string> Checked(int y, int m, int d) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", m, d, y);
  if (!IsCalendarDate(text)) return std::nullopt;
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return std::string(text);
}

}  // namespace

std::optional<std::string> IsoDate(const std::string& text) {
  if (text.size() != 10) return std::nullopt;
  if (AllDigits(text, 0, 2) && text[2] == '-' && AllDigits(text, 3, 2) && text[5] == '-' && AllDigits(text, 6, 4))
    return Checked(std::stoi(text.substr(6, 4)), std::stoi(text.substr(0, 2)), std::stoi(text.substr(3, 2)));
  if (AllDigits(text, 0, 4) && text[4] == '-' && AllDigits(text, 5, 2) && text[7] == '-' && AllDigits(text, 8, 2))
    return Checked(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
  return std::nullopt;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string TestName(const std::string& test) {
  if (test == "CL") return "Clairvoyance";
  if (test == "PC") return "Precognition";
  if (test == "TL") return "Telepathy";
  if (test == "KN") return "Psychokinesis";
  if (test == "BL") return "Baseline";
  return test;
}

bool IsCardTest(const std::string& test) {
  const std::optional<TestKind> kind = KindOfCode(test);
  return kind && CallsCards(*kind);
}

}  // namespace report
