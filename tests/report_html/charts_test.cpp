// SPDX-License-Identifier: GPL-3.0-or-later
// The charts of a group read back from their SVG: one row or point per
// session where the figures put it, the diamond spanning the random-effects
// interval, bars as tall as their counts, and the robustness curve rising
// and falling with the Bayes factors it was given. Positions are compared
// with each other, as proportions of the figures, not with the drawing code.
#include "report/charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::map<std::string, double>> Elements(const std::string& svg, const std::string& tag) {
  std::vector<std::map<std::string, double>> found;
  const std::regex element("<" + tag + "([^>]*)/>"), attribute("([a-z-]+)=\"(-?[0-9.]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    std::map<std::string, double> values;
    const std::string attributes = (*it)[1];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); a != std::sregex_iterator();
         ++a)
      values[(*a)[1]] = std::stod((*a)[2]);
    found.push_back(values);
  }
  return found;
}

// The corners of the path of the given class: its M and L points.
std::vector<std::pair<double, double>> PathPoints(const std::string& svg, const std::string& className) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("<path d=\"([^\"]*)\" class=\"" + className + "\"")));
  std::vector<std::pair<double, double>> points;
  const std::string list = m[1];
  const std::regex pair("[ML](-?[0-9.]+)[ ,](-?[0-9.]+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), pair); it != std::sregex_iterator(); ++it)
    points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return points;
}

// Three sessions of 25, 100 and 100 cards with effect sizes 0.4, 0 and -0.2.
struct Fixture {
  std::vector<report::SessionResult> sessions;
  report::GroupFigures figures;
  report::ChartGroup Group() const {
    return {.figures = figures, .sessions = sessions, .unit = "cards", .side = report::PriorSide::kHitting};
  }
};

Fixture ThreeSessions() {
  Fixture f;
  const double es[] = {0.4, 0.0, -0.2};
  const std::int64_t n[] = {25, 100, 100};
  for (int i = 0; i < 3; ++i) {
    report::SessionResult s;
    s.data.file = "CL00000" + std::to_string(i + 1) + ".001";
    s.data.session = i + 1;
    s.data.date = "2024-01-0" + std::to_string(i + 1);
    s.stats.n = n[i];
    s.stats.es = es[i];
    f.sessions.push_back(s);
    f.figures.metaSessions.push_back(static_cast<std::size_t>(i));
  }
  report::MetaAnalysis& m = f.figures.meta;
  m.random = 0.05;
  m.randomLow = -0.15;
  m.randomHigh = 0.25;
  m.fixed = -0.044;
  m.tau2 = 0.02;
  m.i2 = 0.5;
  m.eggerIntercept = 1.2;
  m.pEgger = 0.3;
  f.figures.robustness = {{.sd = 0.001, .a = 0, .b = 0, .bf10 = 1.0},
                          {.sd = 0.01, .a = 0, .b = 0, .bf10 = 4.0},
                          {.sd = 0.1, .a = 0, .b = 0, .bf10 = 0.5}};
  f.figures.histogram = {.size = 4,
                         .counted = 10,
                         .otherSize = 0,
                         .counts = {1, 4, 3, 2, 0},
                         .expected = {0.6, 4.1, 3.9, 1.2, 0.2},
                         .chiSquare = 1.5,
                         .p = 0.22,
                         .df = 1};
  return f;
}

TEST(Charts, ForestHasARowPerSessionAndTheDiamondSpansTheInterval) {
  const std::string svg = report::ForestSvg(ThreeSessions().Group(), "Anna");
  auto squares = Elements(svg, "rect");  // the background first, then one square per session
  ASSERT_EQ(squares.size(), 4u);
  const auto centre = [&](std::size_t i) { return squares[i]["x"] + squares[i]["width"] / 2; };
  // es 0.4, 0, -0.2: the centres keep their order and proportions.
  EXPECT_NEAR((centre(1) - centre(2)) / (centre(2) - centre(3)), (0.4 - 0.0) / (0.0 + 0.2), 0.02);
  EXPECT_GT(squares[2]["width"], squares[1]["width"]);  // the session of 100 cards weighs more than the one of 25
  const auto diamond = PathPoints(svg, "pooled");
  ASSERT_EQ(diamond.size(), 4u);
  // Its left, middle and right corners at -0.15, 0.05, 0.25 on the same axis as the squares.
  const double perUnit = (centre(1) - centre(2)) / 0.4, zero = centre(2);
  EXPECT_NEAR(diamond[0].first, zero - 0.15 * perUnit, 0.3);
  EXPECT_NEAR(diamond[1].first, zero + 0.05 * perUnit, 0.3);
  EXPECT_NEAR(diamond[2].first, zero + 0.25 * perUnit, 0.3);
  EXPECT_NE(svg.find(">Anna: forest plot</title>"), std::string::npos);
  EXPECT_NE(svg.find("2024-01-02 #2"), std::string::npos);
  Fixture none = ThreeSessions();
  none.figures.metaSessions.clear();
  EXPECT_EQ(report::ForestSvg(none.Group(), "x"), "");
}

TEST(Charts, FunnelPutsLargerSessionsHigher) {
  const std::string svg = report::FunnelSvg(ThreeSessions().Group(), "Anna");
  auto dots = Elements(svg, "circle");
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_LT(dots[1]["cy"], dots[0]["cy"]);  // se 0.1 above se 0.2
  EXPECT_DOUBLE_EQ(dots[1]["cy"], dots[2]["cy"]);
  EXPECT_NE(svg.find("Egger"), std::string::npos);
}

TEST(Charts, RobustnessCurveFollowsTheFactorsOnLogScales) {
  const std::string svg = report::RobustnessSvg(ThreeSessions().Group(), "Anna");
  auto dots = Elements(svg, "circle");
  ASSERT_EQ(dots.size(), 3u);
  // x: log10 sd, equal steps; y: log10 BF10, 4 above 1 above 0.5.
  EXPECT_NEAR(dots[1]["cx"] - dots[0]["cx"], dots[2]["cx"] - dots[1]["cx"], 0.02);
  EXPECT_LT(dots[1]["cy"], dots[0]["cy"]);
  EXPECT_LT(dots[0]["cy"], dots[2]["cy"]);
  EXPECT_NEAR((dots[0]["cy"] - dots[1]["cy"]) / (dots[2]["cy"] - dots[0]["cy"]), std::log10(4) / std::log10(2), 0.01);
}

TEST(Charts, HistogramBarsAreAsTallAsTheirCounts) {
  const std::string svg = report::HistogramSvg(ThreeSessions().Group(), "Anna");
  auto bars = Elements(svg, "rect");
  bars.erase(bars.begin());    // the background
  ASSERT_EQ(bars.size(), 4u);  // counts 1, 4, 3, 2; none for 0
  const std::vector<double> counts = {1, 4, 3, 2};
  for (std::size_t i = 1; i < bars.size(); ++i)
    EXPECT_NEAR(bars[i]["height"] / bars[0]["height"], counts[i], 0.02) << i;
  EXPECT_NE(svg.find("chi-square 1.500 on 1 df, p 0.2200"), std::string::npos);
  Fixture none = ThreeSessions();
  none.figures.histogram = {};
  EXPECT_EQ(report::HistogramSvg(none.Group(), "x"), "");
}

}  // namespace
