// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "values/values.h"

using values::PrintedNumber;
using values::SignedDigits;
using values::Trim;
using values::TrimEnds;

namespace {

using namespace std::string_literals;

TEST(Trim, TakesTheGivenCharactersFromTheEndsItIsTold) {
  const struct {
    std::string text;
    TrimEnds ends;
    std::string characters;
    std::string trimmed;
  } cases[] = {
      {"  JOE Q  ", TrimEnds::kBoth, " ", "JOE Q"},
      {"  JOE Q  ", TrimEnds::kTrailing, " ", "  JOE Q"},
      {"JOE", TrimEnds::kBoth, " ", "JOE"},
      {"     ", TrimEnds::kBoth, " ", ""},
      {"     ", TrimEnds::kTrailing, " ", ""},
      {"", TrimEnds::kBoth, " ", ""},
      {"", TrimEnds::kTrailing, " ", ""},
      // Only blanks count unless told otherwise: a tab or a zero byte stays.
      {"\tA\t", TrimEnds::kBoth, " ", "\tA\t"},
      {"AB \0\0 \0"s, TrimEnds::kBoth, " ", "AB \0\0 \0"s},
      // A record field padded with blanks and zero bytes.
      {" AB \0\0 \0"s, TrimEnds::kTrailing, " \0"s, " AB"},
      {"\0 AB \0"s, TrimEnds::kBoth, " \0"s, "AB"},
      {"\0\0\0"s, TrimEnds::kTrailing, " \0"s, ""},
      // Blanks inside the text are kept.
      {" A  B ", TrimEnds::kBoth, " ", "A  B"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.text, c.ends, c.characters), c.trimmed) << "[" << c.text << "]";
}

TEST(NumberTexts, SignPositionDigitsAndThePrintedBlank) {
  const struct {
    long long n;
    const char* digits;
  } cases[] = {
      {0, " 0"},
      {7, " 7"},
      {-7, "-7"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {LLONG_MAX, " 9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SignedDigits(c.n), c.digits) << c.n;
    EXPECT_EQ(PrintedNumber(c.n), std::string(c.digits) + " ") << c.n;
  }
}

}  // namespace
