// SPDX-License-Identifier: GPL-3.0-or-later
// The report's SVG writer: numbers, paths, elements, escaping and the two forms.
#include "report/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using report::SvgAnchor;
using report::SvgForm;
using report::SvgHeader;
using report::SvgNumber;
using report::SvgPath;
using report::SvgWriter;

TEST(SvgNumber, RoundsToATenthWithoutTrailingZerosOrMinusZero) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {3, "3"},
      {-3, "-3"},
      {1.25, "1.3"},
      {352.36, "352.4"},
      {-0.04, "0"},
      {-0.06, "-0.1"},
      {99.96, "100"},
      {1234567.0, "1234567"},
      {0.05, "0.1"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(SvgNumber(value), text) << value;
}

TEST(SvgPath, LeavesOutALineToThePointItStandsAt) {
  SvgPath path;
  path.MoveTo({1, 2}).LineTo({1.01, 2.02}).LineTo({3, 4}).LineTo({3, 4}).LineTo({1, 2}).Close();
  EXPECT_EQ(path.Data(), "M1 2L3 4L1 2Z");
  EXPECT_TRUE(SvgPath().Empty());
}

SvgHeader Header() {
  return {.width = 200,
          .height = 100.5,
          .className = "chart",
          .title = "A & <b>",
          .description = "\"quoted\" text",
          .idPrefix = "c1-",
          .style = "svg.chart text { fill: #000; }\n"};
}

TEST(SvgWriter, AnInlinePictureHasItsTitleDescriptionAndElementsClosed) {
  SvgWriter svg(SvgForm::kInline, Header());
  svg.OpenDefs();
  svg.Open("clipPath", {{"id", svg.Id("area")}});
  svg.Rect({10, 10}, 50.04, 20, "");
  svg.Close();
  svg.Close();
  svg.Open("g", {{"clip-path", svg.Url("area")}, {"font-size", "11"}});
  svg.Line({0, 0.5}, {200, 0.5}, "grid");
  svg.Text({100, 50}, "x < y & \"z\"", "label", SvgAnchor::kMiddle);
  svg.Text({5, 50}, "up", "", SvgAnchor::kEnd, 9, -90);
  svg.Use("area", {1, 2}, "copy");
  EXPECT_EQ(svg.Finish(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"200\" height=\"100.5\" "
            "viewBox=\"0 0 200 100.5\" role=\"img\" aria-labelledby=\"c1-title c1-desc\">\n"
            "<title id=\"c1-title\">A &amp; &lt;b&gt;</title>\n"
            "<desc id=\"c1-desc\">&quot;quoted&quot; text</desc>\n"
            "<defs>\n<clipPath id=\"c1-area\">\n<rect x=\"10\" y=\"10\" width=\"50\" height=\"20\"/>\n</clipPath>\n"
            "</defs>\n<g clip-path=\"url(#c1-area)\" font-size=\"11\">\n"
            "<line x1=\"0\" y1=\"0.5\" x2=\"200\" y2=\"0.5\" class=\"grid\"/>\n"
            "<text x=\"100\" y=\"50\" class=\"label\" text-anchor=\"middle\">x &lt; y &amp; &quot;z&quot;</text>\n"
            "<text x=\"5\" y=\"50\" text-anchor=\"end\" font-size=\"9\" transform=\"rotate(-90 5 50)\">up</text>\n"
            "<use href=\"#c1-area\" x=\"1\" y=\"2\" class=\"copy\"/>\n"
            "</g>\n</svg>\n");
}

TEST(SvgWriter, AFileHasTheXmlDeclarationAndTheStyleAfterItsDescription) {
  SvgWriter svg(SvgForm::kFile, Header());
  SvgPath path;
  svg.Path(path, "empty");  // an empty path is left out
  const report::SvgPoint points[] = {{0, 0}, {1.5, 2.25}};
  svg.Polyline(points, "line");
  const std::string text = svg.Finish();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(text.find("</desc>\n<style>\nsvg.chart text { fill: #000; }\n</style>\n"
                      "<polyline points=\"0,0 1.5,2.3\" class=\"line\"/>\n</svg>\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("empty"), std::string::npos);
}

TEST(SvgWriter, BytesThatAreNotTextBecomeReplacementCharacters) {
  SvgHeader header = Header();
  header.title = std::string("a\x01z\xFF", 4);
  SvgWriter svg(SvgForm::kInline, header);
  EXPECT_NE(svg.Finish().find(">a\xEF\xBF\xBDz\xEF\xBF\xBD</title>"), std::string::npos);
}

}  // namespace
