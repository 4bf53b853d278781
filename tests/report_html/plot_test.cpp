// SPDX-License-Identifier: GPL-3.0-or-later
// The points of the plots and the SVG and PNG files drawn from them.
#include "report/plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fixture.h"
#include "support/testenv.h"

namespace {

using report::Plot;
using report::PlotPoint;
using report::TraceKind;

std::vector<std::pair<double, double>> Points(const Plot& plot, TraceKind kind) {
  for (const auto& trace : plot.traces) {
    if (trace.kind != kind) continue;
    std::vector<std::pair<double, double>> points;
    for (const PlotPoint& p : trace.points) points.emplace_back(p.n, p.deviation);
    return points;
  }
  return {};
}

using Path = std::vector<std::pair<double, double>>;

TEST(SessionPlot, PsychokinesisHasTheAllHighAndLowTracesEachOnItsOwnFlips) {
  const report::Report doc = fixture::Report();
  const Plot plot = report::SessionPlot(doc.sessions[3]);
  EXPECT_EQ(plot.unit, "flips");
  EXPECT_DOUBLE_EQ(plot.chance, 0.5);
  ASSERT_EQ(plot.traces.size(), 3u);
  EXPECT_EQ(Points(plot, TraceKind::kAll), (Path{{0, 0}, {10, 3}, {20, 1}, {30, 2}}));
  EXPECT_EQ(Points(plot, TraceKind::kHigh), (Path{{0, 0}, {10, 3}, {20, 4}}));
  EXPECT_EQ(Points(plot, TraceKind::kLow), (Path{{0, 0}, {10, -2}}));
  EXPECT_NE(plot.title.find("Kim (007)"), std::string::npos);
  EXPECT_NE(plot.title.find("Psychokinesis"), std::string::npos);
  EXPECT_NE(plot.subtitle.find("2026-03-02"), std::string::npos);
}

TEST(SessionPlot, CardsAndBaselineHaveOneTraceOfTheirKind) {
  const report::Report doc = fixture::Report();
  const Plot cards = report::SessionPlot(doc.sessions[0]);
  EXPECT_EQ(cards.unit, "cards");
  ASSERT_EQ(cards.traces.size(), 1u);
  EXPECT_EQ(Points(cards, TraceKind::kAll), (Path{{0, 0}, {25, 2}, {50, 1}}));
  const Plot baseline = report::SessionPlot(doc.sessions[4]);
  ASSERT_EQ(baseline.traces.size(), 1u);
  EXPECT_EQ(Points(baseline, TraceKind::kBaseline), (Path{{0, 0}, {20, 1}, {40, -1}}));
}

TEST(SessionPlot, ASessionWithoutTrialsKeepsTheOrigin) {
  report::SessionResult session = fixture::Report().sessions[0];
  session.trials.clear();
  const Plot plot = report::SessionPlot(session);
  ASSERT_EQ(plot.traces.size(), 1u);
  EXPECT_EQ(Points(plot, TraceKind::kAll), (Path{{0, 0}}));
  EXPECT_NE(report::PlotSvg(plot).find("<title id=\"plot-title\">"), std::string::npos);
}

TEST(SubjectPlot, ChainsTheSessionsInTheOrderGiven) {
  const report::Report doc = fixture::Report();
  const Plot plot = report::SubjectPlot(doc.subjects[0], {&doc.sessions[1], &doc.sessions[0]});
  EXPECT_EQ(Points(plot, TraceKind::kAll), (Path{{0, 0}, {25, 3}, {50, 5}, {75, 4}}));
  EXPECT_EQ(plot.sessionStarts, std::vector<double>{25});
  EXPECT_NE(plot.subtitle.find("2026-03-01 to 2026-03-02"), std::string::npos);
  EXPECT_NE(plot.subtitle.find("2 sessions"), std::string::npos);
}

// A card session's decoys of two sets: 7 of 25 and 3 of 10 decoys matching
// the calls, 5 and 2 expected: the trace steps +2 after 25 cards and +1
// after 35, beside the calls' own trace.
TEST(SessionPlot, TheDecoysHaveATraceOfTheirOwnOnTheirOwnCards) {
  report::SessionResult session = fixture::Report().sessions[0];
  session.decoyTrials = {{.flips = 25, .deviation = 7 - 25 * 0.2}, {.flips = 10, .deviation = 3 - 10 * 0.2}};
  const Plot plot = report::SessionPlot(session);
  ASSERT_EQ(plot.traces.size(), 2u);
  EXPECT_EQ(plot.traces.front().kind, TraceKind::kAll);
  EXPECT_EQ(Points(plot, TraceKind::kDecoy), (Path{{0, 0}, {25, 2}, {35, 3}}));
  // Drawn beneath the calls' trace, thinner and grey, and named in the legend.
  const std::string svg = report::PlotSvg(plot);
  EXPECT_LT(svg.find("class=\"trace decoy\""), svg.find("class=\"trace all\""));
  EXPECT_NE(svg.find(">decoy targets, same calls</text>"), std::string::npos);
  EXPECT_NE(svg.find("decoy targets, same calls (ends at 3.000 after 35 cards)"), std::string::npos);
  EXPECT_NE(svg.find(".trace.decoy { stroke: #9e9e9e; stroke-width: 1.5; }"), std::string::npos);
  // Without decoys there is no such trace.
  EXPECT_EQ(report::PlotSvg(report::SessionPlot(fixture::Report().sessions[0])).find("trace decoy"), std::string::npos);
}

// A subject's decoy trace runs on over its sessions as the calls' trace does.
TEST(SubjectPlot, ChainsTheDecoysOfItsSessions) {
  report::Report doc = fixture::Report();
  doc.sessions[1].decoyTrials = {{.flips = 25, .deviation = -1}};
  doc.sessions[0].decoyTrials = {{.flips = 25, .deviation = 2}, {.flips = 25, .deviation = 0.5}};
  const Plot plot = report::SubjectPlot(doc.subjects[0], {&doc.sessions[1], &doc.sessions[0]});
  EXPECT_EQ(Points(plot, TraceKind::kDecoy), (Path{{0, 0}, {25, -1}, {50, 1}, {75, 1.5}}));
}

// The <text> element of the class, or "".
std::string TextOfClass(const std::string& svg, const std::string& className) {
  const size_t at = svg.find("class=\"" + className + "\"");
  if (at == std::string::npos) return "";
  const size_t begin = svg.rfind("<text", at);
  return svg.substr(begin, svg.find("</text>", at) + 7 - begin);
}

// The "d" of the path of the class.
std::string PathOfClass(const std::string& svg, const std::string& className) {
  const size_t at = svg.find("class=\"" + className + "\"");
  if (at == std::string::npos) return "";
  const size_t begin = svg.rfind(" d=\"", at) + 4;
  return svg.substr(begin, svg.find('"', begin) - begin);
}

TEST(PlotSvg, HoldsTheTitleAxesAndTracesAsEscapedText) {
  const report::Report doc = fixture::Report();
  const std::string svg = report::PlotSvg(report::SessionPlot(doc.sessions[0]));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<title id=\"plot-title\">" + std::string(fixture::kHostileNameEscaped) +
                     " (a/b) \xE2\x80\x94 Clairvoyance, session 3</title>"),
            std::string::npos);
  const size_t desc = svg.find("<desc id=\"plot-desc\">");
  ASSERT_NE(desc, std::string::npos);
  const std::string description = svg.substr(desc, svg.find("</desc>") - desc);
  EXPECT_NE(description.find("Horizontal axis: Cards"), std::string::npos);
  EXPECT_NE(description.find("Vertical axis: Cumulative deviation"), std::string::npos);
  EXPECT_NE(description.find("ends at 1.000 after 50 cards"), std::string::npos);
  EXPECT_EQ(svg.find(fixture::kHostileName), std::string::npos);
  const std::string pk = report::PlotSvg(report::SessionPlot(doc.sessions[3]));
  EXPECT_NE(pk.find("HIGH aim (ends at 4.000 after 20 flips)"), std::string::npos);
  EXPECT_NE(pk.find("LOW aim (ends at -2.000 after 10 flips)"), std::string::npos);
  EXPECT_NE(pk.find("Horizontal axis: Flips"), std::string::npos);
}

TEST(PlotSvg, WritesItsWordsAsTextElementsAndNoGlyphOutlines) {
  const report::Report doc = fixture::Report();
  const std::string svg = report::PlotSvg(report::SessionPlot(doc.sessions[3]));
  for (const char* text :
       {">Kim (007) \xE2\x80\x94 Psychokinesis, session 5</text>", ">Flips</text>",
        ">Cumulative deviation (hits above chance)</text>", ">HIGH aim</text>", ">LOW aim</text>", ">all trials</text>",
        ">pointwise 95 % envelope</text>", ">simultaneous 5 % boundary</text>"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  EXPECT_NE(svg.find("transform=\"rotate(-90 20 216)\""), std::string::npos);  // the vertical axis' label
  EXPECT_EQ(svg.find("<glyph"), std::string::npos);
  EXPECT_EQ(svg.find("<symbol"), std::string::npos);
  EXPECT_LT(svg.size(), 8000u);
}

TEST(PlotSvg, DrawsATraceToItsPointOnTheAxesScale) {
  report::SessionResult session = fixture::Report().sessions[0];
  session.trials.clear();
  for (int set = 1; set <= 8; ++set) {
    session.trials.push_back(
        {.trial = set, .target = 0, .deviation = -5, .running = -5.0 * set, .flips = 25, .hits = 0});
  }
  // 200 cards; the curve's 40 below chance is beyond the envelope's
  // 1.96 sqrt(200 * 0.2 * 0.8) = 11.1, so the vertical axis reaches 44 each
  // way. The area is 800 - 78 - 24 = 698 wide and 450 - 66 - 84 = 300 high,
  // from (78, 66): the last point is at x 776, y 66 + 84 / 88 * 300 = 352.4.
  const std::string svg = report::PlotSvg(report::SessionPlot(session));
  const std::string trace = PathOfClass(svg, "trace all");
  EXPECT_EQ(trace.rfind("M78 216L", 0), 0u) << trace;
  EXPECT_TRUE(trace.ends_with("L776 352.4")) << trace;
  EXPECT_NE(svg.find("<line x1=\"78\" y1=\"216.5\" x2=\"776\" y2=\"216.5\" class=\"zero\"/>"), std::string::npos);
}

TEST(PlotSvg, InlineAndFileFormsDrawTheSameAndOnlyTheFileCarriesItsStyle) {
  const Plot plot = report::SessionPlot(fixture::Report().sessions[3]);
  const std::string file = report::PlotSvg(plot, report::SvgForm::kFile);
  const std::string inlined = report::PlotSvg(plot, report::SvgForm::kInline);
  EXPECT_EQ(inlined.rfind("<svg ", 0), 0u);
  EXPECT_EQ(inlined.find("<style>"), std::string::npos);
  const size_t style = file.find("<style>\n"), styleEnd = file.find("</style>\n");
  ASSERT_NE(style, std::string::npos);
  EXPECT_NE(file.find("svg.plot .trace.high { stroke: #bf382b; }", style), std::string::npos);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  EXPECT_EQ(file.substr(0, declaration.size()), declaration);
  EXPECT_EQ(file.substr(declaration.size(), style - declaration.size()) + file.substr(styleEnd + 9), inlined);
}

// The pixels of a PNG file, read back with cairo's own reader.
class Image {
 public:
  explicit Image(const std::string& file) : surface_(cairo_image_surface_create_from_png(file.c_str())) {}
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Red, green, blue of a pixel, 0 to 255.
  std::array<int, 3> At(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
  }

 private:
  cairo_surface_t* surface_;
};

// The legend row under the plot holds a sample of every colour.
constexpr int kAboveLegend = report::kPlotHeight - 30;

// The mean row of the pixels that pass the test, right of column x0 and
// from row y0 to the legend, with their number.
template <typename Test>
std::pair<double, int> MeanRow(const Image& image, int x0, int y0, Test test) {
  double sum = 0;
  int count = 0;
  for (int y = y0; y < kAboveLegend; ++y) {
    for (int x = x0; x < image.width(); ++x) {
      if (test(image.At(x, y))) {
        sum += y;
        ++count;
      }
    }
  }
  return {count ? sum / count : 0, count};
}

bool Reddish(const std::array<int, 3>& c) { return c[0] > c[1] + 80 && c[0] > c[2] + 80; }
bool Greenish(const std::array<int, 3>& c) { return c[1] > c[0] + 60 && c[1] > c[2] + 30; }
bool Bluish(const std::array<int, 3>& c) { return c[2] > c[0] + 80 && c[2] > c[1] + 40; }
bool Dark(const std::array<int, 3>& c) { return c[0] + c[1] + c[2] < 200; }

TEST(WritePlotPng, DrawsTheTracesWhereTheyGoAndTheTitle) {
  testenv::TempDir dir;
  report::SessionResult session = fixture::Report().sessions[3];
  session.boundary.reset();  // its curves are orange: only the traces are coloured here
  // HIGH climbs, LOW falls, each far beyond the envelope.
  session.trials = {{.trial = 1, .target = 1, .deviation = 40, .running = 40, .flips = 100, .hits = 90},
                    {.trial = 2, .target = -1, .deviation = -40, .running = -40, .flips = 100, .hits = 10},
                    {.trial = 3, .target = 1, .deviation = 40, .running = 80, .flips = 100, .hits = 90},
                    {.trial = 4, .target = -1, .deviation = -40, .running = -80, .flips = 100, .hits = 10}};
  const pc::TextResult<> written = report::WritePlotPng(report::SessionPlot(session), dir / "pk.png");
  ASSERT_TRUE(written) << written.error();
  const Image image(dir / "pk.png");
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.width(), report::kPlotWidth);
  EXPECT_EQ(image.height(), report::kPlotHeight);
  const double middle = report::kPlotHeight / 2.0;
  // Above the legend only the traces are coloured.
  EXPECT_GT(MeanRow(image, 0, 0, Reddish).second, 100);
  const auto [lowRow, lowCount] = MeanRow(image, 0, static_cast<int>(middle), Greenish);
  EXPECT_GT(lowCount, 100);
  EXPECT_GT(lowRow, middle + 40);
  const auto [highRight, highRightCount] = MeanRow(image, report::kPlotWidth / 3, 0, Reddish);
  EXPECT_GT(highRightCount, 50);
  EXPECT_LT(highRight, middle - 40);
  int titleInk = 0;
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < image.width(); ++x) titleInk += Dark(image.At(x, y));
  EXPECT_GT(titleInk, 300);
}

// A flat walk with the boundary at twice the envelope's width: the vertical
// scale reaches 1.1 times the boundary, so at the right edge its two curves
// lie 1/1.1 of the half height above and below the middle of the plotting
// area (66 px from the top, 300 px high).
TEST(WritePlotPng, TheSimultaneousBoundaryIsDrawnAtItsWidth) {
  testenv::TempDir dir;
  report::SessionResult session = fixture::Report().sessions[0];
  session.boundary = report::SimultaneousBoundary{.c = 2 * 1.959963984540054, .crossing = 0.05, .pointwise = 0.3};
  session.trials = {{.trial = 1, .target = 0, .deviation = 0, .running = 0, .flips = 25, .hits = 5},
                    {.trial = 2, .target = 0, .deviation = 0, .running = 0, .flips = 25, .hits = 5}};
  const pc::TextResult<> written = report::WritePlotPng(report::SessionPlot(session), dir / "b.png");
  ASSERT_TRUE(written) << written.error();
  const Image image(dir / "b.png");
  ASSERT_TRUE(image.ok());
  const double centre = 66 + 150, reach = 150 / 1.1;
  std::vector<int> rows;
  for (int y = 0; y < kAboveLegend; ++y)
    if (Reddish(image.At(report::kPlotWidth - 24 - 3, y))) rows.push_back(y);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.front(), centre - reach, 3);
  EXPECT_NEAR(rows.back(), centre + reach, 3);
  // Without a boundary nothing of its colour is drawn.
  session.boundary.reset();
  const pc::TextResult<> withoutBoundary = report::WritePlotPng(report::SessionPlot(session), dir / "none.png");
  ASSERT_TRUE(withoutBoundary) << withoutBoundary.error();
  EXPECT_EQ(MeanRow(Image(dir / "none.png"), 0, 0, Reddish).second, 0);
}

TEST(WritePlotPng, AFallingCardCurveIsDrawnBelowTheMiddle) {
  testenv::TempDir dir;
  report::SessionResult session = fixture::Report().sessions[0];
  session.trials.clear();
  for (int set = 1; set <= 8; ++set) {
    session.trials.push_back(
        {.trial = set, .target = 0, .deviation = -5, .running = -5.0 * set, .flips = 25, .hits = 0});
  }
  const pc::TextResult<> written = report::WritePlotPng(report::SessionPlot(session), dir / "cards.png");
  ASSERT_TRUE(written) << written.error();
  const Image image(dir / "cards.png");
  ASSERT_TRUE(image.ok());
  const auto [row, count] = MeanRow(image, report::kPlotWidth / 2, 0, Bluish);
  EXPECT_GT(count, 100);
  EXPECT_GT(row, report::kPlotHeight / 2.0 + 40);
}

TEST(WritePlotPng, ALongTitleStaysWithinThePicture) {
  testenv::TempDir dir;
  report::SessionResult session = fixture::Report().sessions[0];
  std::string name;
  for (int i = 0; i < 40; ++i) name += "W\xC3\x89";  // wide letters, two-byte ones among them
  session.data.subject = name;
  const Plot plot = report::SessionPlot(session);
  const pc::TextResult<> written = report::WritePlotPng(plot, dir / "long.png");
  ASSERT_TRUE(written) << written.error();
  const Image image(dir / "long.png");
  ASSERT_TRUE(image.ok());
  int inside = 0, pastTheMargin = 0;
  for (int y = 0; y < 34; ++y) {
    for (int x = 0; x < image.width(); ++x) (x < image.width() - 20 ? inside : pastTheMargin) += Dark(image.At(x, y));
  }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(pastTheMargin, 0);
  const std::string svg = report::PlotSvg(plot);
  EXPECT_NE(svg.find("\">" + name + " (a/b)"), std::string::npos);  // the words in full in <title>
  // The drawn title shrunk to the smallest size, then cut at a character.
  const std::string element = TextOfClass(svg, "title");
  ASSERT_NE(element.find("font-size=\"11\">"), std::string::npos) << element;
  const std::string drawn = element.substr(element.find('>') + 1, element.size() - element.find('>') - 8);
  EXPECT_EQ(drawn.rfind("W\xC3\x89W", 0), 0u) << drawn;
  EXPECT_TRUE(drawn.ends_with("\xC3\x89\xE2\x80\xA6") || drawn.ends_with("W\xE2\x80\xA6")) << drawn;
  EXPECT_LT(drawn.size(), name.size());
}

TEST(WritePlotPng, AnUnwritablePlaceIsAnError) {
  testenv::TempDir dir;
  const pc::TextResult<> written =
      report::WritePlotPng(report::SessionPlot(fixture::Report().sessions[0]), dir / "none/x.png");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("none/x.png"), std::string::npos);
}

}  // namespace
