// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <limits>
#include <string>

#include "datafiles/datafiles.h"
#include "values/values.h"

namespace datafiles {

// Builds the names of a session's files and converts trial lines between text and six 32-bit
// numbers. Session 42 of test KN gives a name starting KN000042, and the raw and decoy names are
// derived from that name by changing one letter.
std::string SessionDigits(std::int16_t session) {
  // The longest result, -32768, takes six characters and the terminator.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(session));
  return digits;
}

std::string TrialFileName(std::string_view testCode, std::int16_t session, std::string_view fileCode) {
  return std::string(testCode) + SessionDigits(session) + "." + std::string(fileCode);
}

std::string RawFileName(std::string_view trialFileName) {
  std::string name(trialFileName);
  // KN000042 becomes KR000042. The codes in kTestKinds differ in their first letter, so the new
  // names stay distinct between kinds.
  if (name.size() >= 2) name[1] = 'R';
  return name;
}

std::string DecoyFileName(std::string_view trialFileName) {
  std::string name(trialFileName);
  if (name.size() >= 2) name[1] = 'D';
  return name;
}

std::string FormatTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                            std::int32_t f6) {
  std::string line;
  for (std::int32_t f : {f1, f2, f3, f4, f5, f6}) AppendNumber(line, f);
  line += kCrLf;
  return line;
}

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<TrialLine> ParseTrialLine(std::string_view line) {
  TrialLine out;
  std::size_t pos = 0;
  // Fields are stored from index 1. Text after the sixth is ignored.
  for (int k = 1; k <= 6; ++k) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && !IsSeparator(line[pos])) ++pos;
    // The line ended before six fields. A run of separators counts as one, so "1,,2" holds two
    // fields, not three.
    if (start == pos) return std::nullopt;
    const std::optional<double> value = ParseNumberToken(line.substr(start, pos - start));
    if (!value) return std::nullopt;
    // Every field takes the 32-bit range: the trial sums and running
    // totals of long runs are written as their true values.
    const std::optional<long long> rounded =
        RoundedInRange(*value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!rounded) return std::nullopt;
    out.f[k] = static_cast<std::int32_t>(*rounded);
  }
  return out;
}

}  // namespace datafiles
