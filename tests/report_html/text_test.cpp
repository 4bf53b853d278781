// SPDX-License-Identifier: GPL-3.0-or-later
// Markup escaping, file-name pieces and the writing of figures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/html_text.h"

namespace {

using report::EscapeMarkup;
using report::Figure;
using report::FileNamePiece;
using report::FormatFigure;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(EscapeMarkup, CharactersWithAMeaningInMarkupBecomeReferences) {
  EXPECT_EQ(EscapeMarkup("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(EscapeMarkup("&amp;"), "&amp;amp;");  // a reference in the data stays text
  EXPECT_EQ(EscapeMarkup(""), "");
}

TEST(EscapeMarkup, KeepsValidUtf8AndLayoutWhitespace) {
  const std::string text = "Zo\xC3\xAB \xE2\x98\xBA \xF0\x9F\x98\x80 \xEF\xBF\xBF\t\r\nend";
  EXPECT_EQ(EscapeMarkup(text), text);
}

TEST(EscapeMarkup, ReplacesWhatNoPageMayCarry) {
  const struct {
    const char* name;
    std::string in;
  } cases[] = {
      {"NUL", std::string("a\0b", 3)},
      {"bell",
       "a\x07"
       "b"},
      {"escape",
       "a\x1B"
       "b"},
      {"DEL",
       "a\x7F"
       "b"},
      {"C1 control U+0085",
       "a\xC2\x85"
       "b"},
      {"lone lead byte",
       "a\xC3"
       "b"},
      {"lone continuation byte",
       "a\x80"
       "b"},
      {"overlong slash",
       "a\xC0\xAF"
       "b"},
      {"overlong three-byte form",
       "a\xE0\x80\xAF"
       "b"},
      {"surrogate",
       "a\xED\xA0\x80"
       "b"},
      {"beyond U+10FFFF",
       "a\xF4\x90\x80\x80"
       "b"},
      {"cut at the end", "a\xE2\x98"},
  };
  for (const auto& c : cases) {
    const std::string out = EscapeMarkup(c.in);
    EXPECT_EQ(out.substr(0, 1), "a") << c.name;
    EXPECT_NE(out.find(kReplacement), std::string::npos) << c.name;
    for (const char byte : out.substr(1)) {
      const auto u = static_cast<unsigned char>(byte);
      EXPECT_TRUE(u >= 0x80 || u == 'b') << c.name;
    }
  }
  EXPECT_EQ(EscapeMarkup("\xC0\xAF<"), kReplacement + kReplacement + "&lt;");
}

TEST(FileNamePiece, OnlyLowerCaseLettersDigitsAndSingleHyphens) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"CL000042.001", "cl000042-001"},
      {"../../etc/passwd", "etc-passwd"},
      {"a/b", "a-b"},
      {"a?b", "a-b"},
      {"CON", "con"},
      {"", ""},
      {"...", ""},
      {"Zo\xC3\xAB", "zo"},
      {" x  y ", "x-y"},
      {"0123456789abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmnopqrstuv"},
      {"0123456789012345678901234567890.x", "0123456789012345678901234567890"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNamePiece(c.in), c.out) << c.in;
}

// ReportFigure is FormatFigure with a dash for what the JSON document holds as null.
TEST(FormatFigure, EachKindOfFigure) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    Figure figure;
    const char* text;
  } cases[] = {
      {25, Figure::kCount, "25"},
      {25.0, Figure::kCount, "25"},
      {100000000, Figure::kCount, "100000000"},
      {0.0468, Figure::kProbability, "0.0468"},
      {0.037251, Figure::kProbability, "0.0373"},
      {1.0, Figure::kProbability, "1.0000"},
      {0.0, Figure::kProbability, "0.0000"},
      {3.2149e-7, Figure::kProbability, "3.21e-07"},
      {2.0, Figure::kDecimal, "2.000"},
      {-1.78651, Figure::kDecimal, "-1.787"},
      {1.3096, Figure::kBayesFactor, "1.31"},
      {0.4561, Figure::kBayesFactor, "0.456"},
      {24.61, Figure::kBayesFactor, "24.6"},
      {246.1, Figure::kBayesFactor, "246"},
      {246100.0, Figure::kBayesFactor, "2.46e+05"},
      {0.001234, Figure::kBayesFactor, "1.23e-03"},
      {2.0, Figure::kShort, "2"},
      {-3.5, Figure::kShort, "-3.5"},
      {0.1, Figure::kShort, "0.1"},
      {12.34567, Figure::kShort, "12.346"},
      {-0.0001, Figure::kShort, "0"},
      {1e9, Figure::kShort, "1000000000"},
      {std::numeric_limits<double>::quiet_NaN(), Figure::kProbability, "\xE2\x80\x93"},
      {kInfinity, Figure::kBayesFactor, "\xE2\x80\x93"},
      {-kInfinity, Figure::kCount, "\xE2\x80\x93"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::ReportFigure(c.value, c.figure), c.text) << c.value;
    if (std::isfinite(c.value)) {
      EXPECT_EQ(FormatFigure(c.value, c.figure), c.text) << c.value;
    }
  }
}

}  // namespace
