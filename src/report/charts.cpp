// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/charts.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "report/html_style.h"
#include "report/html_text.h"
#include "report/svg.h"

namespace report {

namespace {

constexpr int kWidth = 640;
constexpr double kLeft = 70, kRight = 20, kTop = 52, kBottom = 50;
constexpr double kZ95 = 1.959963984540054;

// The value, or otherwise where it is none (NaN or an infinity, the JSON's null).
double Or(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

std::string Figure3(double value) { return ReportFigure(value, Figure::kDecimal); }

// A linear map of [lo, hi] onto pixels [from, to].
struct Scale {
  double lo, hi, from, to;
  double operator()(double v) const { return from + (v - lo) / (hi - lo) * (to - from); }
};

// Tick values of 1, 2 or 5 times a power of ten across [lo, hi].
std::vector<double> Ticks(double lo, double hi, int parts) {
  const double raw = (hi - lo) / parts, power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * power;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (raw <= factor * power) {
      step = factor * power;
      break;
    }
  }
  std::vector<double> ticks;
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
    ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
  return ticks;
}

std::string TickLabel(double v) { return FormatFigure(v, Figure::kShort); }

// The horizontal axis with its ticks, grid lines and label.
void XAxis(SvgWriter& svg, const Scale& x, double top, double bottom, const std::string& label,
           const std::vector<double>& ticks, const std::function<std::string(double)>& text = TickLabel) {
  for (const double t : ticks) svg.Line({x(t), top}, {x(t), bottom}, "grid");
  svg.Open("g", {{"class", "ticks"}, {"font-size", "11"}});
  for (const double t : ticks) svg.Text({x(t), bottom + 15}, text(t), "", SvgAnchor::kMiddle);
  svg.Close();
  svg.Line({x.from, bottom}, {x.to, bottom}, "axis");
  svg.Text({(x.from + x.to) / 2, bottom + 34}, label, "label", SvgAnchor::kMiddle, 12);
}

void YAxis(SvgWriter& svg, const Scale& y, double left, double right, const std::string& label,
           const std::vector<double>& ticks, const std::function<std::string(double)>& text = TickLabel) {
  for (const double t : ticks) svg.Line({left, y(t)}, {right, y(t)}, "grid");
  svg.Open("g", {{"class", "ticks"}, {"font-size", "11"}});
  for (const double t : ticks) svg.Text({left - 5, y(t) + 4}, text(t), "", SvgAnchor::kEnd);
  svg.Close();
  svg.Line({left, y.from}, {left, y.to}, "axis");
  svg.Text({16, (y.from + y.to) / 2}, label, "label", SvgAnchor::kMiddle, 12, -90);
}

SvgWriter Chart(double height, const std::string& title, const std::string& description) {
  SvgWriter svg(SvgForm::kFile, {.width = kWidth,
                                 .height = height,
                                 .className = "chart",
                                 .title = title,
                                 .description = description,
                                 .idPrefix = "",
                                 .style = kChartStyle});
  svg.Rect({0, 0}, kWidth, height, "paper");
  return svg;
}

void Heading(SvgWriter& svg, const std::string& title, const std::string& subtitle) {
  svg.Text({kLeft, 20}, title, "title", SvgAnchor::kStart, 14);
  svg.Text({kLeft, 38}, subtitle, "subtitle", SvgAnchor::kStart, 12);
}

void Dot(SvgWriter& svg, double x, double y, double r, const char* className) {
  const std::string cx = SvgNumber(x), cy = SvgNumber(y), radius = SvgNumber(r);
  svg.Empty("circle", {{"cx", cx}, {"cy", cy}, {"r", radius}, {"class", className}});
}

// The meta-analysis's sessions with their intervals, in its order.
struct ForestSession {
  const SessionResult& session;
  ForestRow row;
};

std::vector<ForestSession> ForestSessions(const ChartGroup& group) {
  std::vector<ForestSession> list;
  list.reserve(group.figures.metaSessions.size());
  for (const std::size_t i : group.figures.metaSessions) {
    const SessionResult& s = group.sessions[i];
    list.push_back({s, ForestRowOf(s.stats.es, s.stats.n)});
  }
  return list;
}

}  // namespace

ChartGroup ChartGroupOf(const Report& report, const GroupFigures& figures, const std::string& test) {
  return {
      .figures = figures, .sessions = report.sessions, .unit = UnitName(test), .side = RobustnessSide(report, test)};
}

std::string ForestSvg(const ChartGroup& group, const std::string& title) {
  const MetaAnalysis& meta = group.figures.meta;
  const std::vector<ForestSession> sessions = ForestSessions(group);
  if (sessions.empty()) return "";
  const std::size_t rows = std::min(sessions.size(), kMostForestRows);
  constexpr double kRow = 16, kLabel = 150;
  const double height = kTop + (static_cast<double>(rows) + 2) * kRow + kBottom;
  double lo = 0, hi = 0, largest = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    lo = std::min(lo, Or(sessions[i].row.low, 0));
    hi = std::max(hi, Or(sessions[i].row.high, 0));
    largest = std::max(largest, static_cast<double>(sessions[i].session.stats.n));
  }
  const double random = Or(meta.random, std::nan("")), randomLow = Or(meta.randomLow, random),
               randomHigh = Or(meta.randomHigh, random);
  if (std::isfinite(randomLow)) lo = std::min(lo, randomLow);
  if (std::isfinite(randomHigh)) hi = std::max(hi, randomHigh);
  const double pad = (hi - lo) * 0.05 + 1e-9;
  const Scale x{lo - pad, hi + pad, kLeft + kLabel, kWidth - kRight};
  const double plotBottom = height - kBottom;
  std::string description =
      "Forest plot of " + std::to_string(sessions.size()) + " sessions: effect size z/sqrt(N) with its 95 % interval";
  if (std::isfinite(random))
    description += "; random-effects mean (DerSimonian-Laird) " + Figure3(random) + ", 95 % " + Figure3(randomLow) +
                   " to " + Figure3(randomHigh) + ", tau^2 " + Figure3(meta.tau2) + ", I^2 " + Figure3(meta.i2);
  SvgWriter svg = Chart(height, title + ": forest plot", description + ".");
  Heading(svg, title + ": effect size per session",
          std::isfinite(random) ? "random effects (DerSimonian-Laird) " + Figure3(random) + ", \xCF\x84\xC2\xB2 " +
                                      Figure3(meta.tau2) + ", I\xC2\xB2 " + Figure3(meta.i2)
                                : "");
  XAxis(svg, x, kTop, plotBottom, "Effect size z/\xE2\x88\x9AN (95 % interval)", Ticks(x.lo, x.hi, 6));
  svg.Line({x(0), kTop}, {x(0), plotBottom}, "reference");
  for (std::size_t i = 0; i < rows; ++i) {
    const SessionResult& s = sessions[i].session;
    const ForestRow& row = sessions[i].row;
    const double y = kTop + (static_cast<double>(i) + 1) * kRow, es = Or(row.es, std::nan(""));
    const std::string session = "#" + std::to_string(s.data.session);
    svg.Text({kLeft + kLabel - 8, y + 4}, s.data.date.empty() ? session : s.data.date + " " + session, "",
             SvgAnchor::kEnd, 11);
    svg.Line({x(Or(row.low, es)), y}, {x(Or(row.high, es)), y}, "interval");
    const double side = 3 + 5 * std::sqrt(static_cast<double>(s.stats.n) / std::max(largest, 1.0));
    svg.Rect({x(es) - side / 2, y - side / 2}, side, side, "estimate");
  }
  if (sessions.size() > rows)
    svg.Text({kLeft + kLabel, kTop + (static_cast<double>(rows) + 0.7) * kRow},
             std::to_string(sessions.size() - rows) + " more sessions not drawn (all are in the mean)", "",
             SvgAnchor::kStart, 11);
  if (std::isfinite(random)) {
    const double y = kTop + (static_cast<double>(rows) + 1.5) * kRow;
    svg.Text({kLeft + kLabel - 8, y + 4}, "random effects", "title", SvgAnchor::kEnd, 11);
    SvgPath diamond;
    diamond.MoveTo({x(randomLow), y}).LineTo({x(random), y - 6}).LineTo({x(randomHigh), y});
    svg.Path(diamond.LineTo({x(random), y + 6}).Close(), "pooled");
  }
  return svg.Finish();
}

std::string FunnelSvg(const ChartGroup& group, const std::string& title) {
  const MetaAnalysis& meta = group.figures.meta;
  const std::vector<ForestSession> sessions = ForestSessions(group);
  if (sessions.size() < 2) return "";
  constexpr double kHeight = 360;
  double seMax = 0, lo = 0, hi = 0;
  for (const ForestSession& s : sessions) {
    seMax = std::max(seMax, s.row.se);
    lo = std::min(lo, Or(s.row.es, 0));
    hi = std::max(hi, Or(s.row.es, 0));
  }
  const double fixed = Or(meta.fixed, 0);
  seMax *= 1.1;
  lo = std::min(lo, fixed - kZ95 * seMax);
  hi = std::max(hi, fixed + kZ95 * seMax);
  const Scale x{lo, hi, kLeft, kWidth - kRight};
  const Scale y{0, seMax, kTop, kHeight - kBottom};  // the largest sessions at the top
  const std::string egger =
      "Egger's intercept " + Figure3(meta.eggerIntercept) + ", p " + ReportFigure(meta.pEgger, Figure::kProbability);
  SvgWriter svg = Chart(kHeight, title + ": funnel plot",
                        "Funnel plot of " + std::to_string(sessions.size()) +
                            " sessions: effect size against its standard error, with the 95 % lines about the "
                            "fixed-effect mean " +
                            Figure3(fixed) + "; " + egger + ".");
  Heading(svg, title + ": funnel plot", egger);
  XAxis(svg, x, kTop, y.to, "Effect size z/\xE2\x88\x9AN", Ticks(lo, hi, 6));
  YAxis(svg, y, kLeft, kWidth - kRight, "Standard error 1/\xE2\x88\x9AN", Ticks(0, seMax, 4));
  const SvgPoint lines[] = {{x(fixed - kZ95 * seMax), y(seMax)}, {x(fixed), y(0)}, {x(fixed + kZ95 * seMax), y(seMax)}};
  svg.Polyline(lines, "pseudo");
  svg.Line({x(fixed), y(0)}, {x(fixed), y(seMax)}, "mean");
  for (const ForestSession& s : sessions) Dot(svg, x(Or(s.row.es, 0)), y(s.row.se), 3, "point");
  return svg.Finish();
}

std::string RobustnessSvg(const ChartGroup& group, const std::string& title) {
  std::vector<SvgPoint> points;
  double lo = -1, hi = 1;  // log10 BF10, at least 1/10 to 10
  for (const RobustnessPoint& point : group.figures.robustness) {
    const double bf = point.bf10;
    if (!(bf > 0) || !std::isfinite(bf)) continue;
    points.push_back({std::log10(point.sd), std::log10(bf)});
    lo = std::min(lo, points.back().y);
    hi = std::max(hi, points.back().y);
  }
  if (points.size() < 2) return "";
  constexpr double kHeight = 300;
  const Scale x{points.front().x, points.back().x, kLeft, kWidth - kRight};
  const Scale y{std::ceil(hi), std::floor(lo), kTop, kHeight - kBottom};  // the largest factor at the top
  std::vector<SvgPoint> drawn;
  std::string description = "BF10 against the prior's standard deviation:";
  for (const auto& [sd, bf] : points) {
    drawn.push_back({x(sd), y(bf)});
    description += " sd " + FormatFigure(std::pow(10.0, sd), Figure::kShort) + ": " +
                   FormatFigure(std::pow(10.0, bf), Figure::kBayesFactor) + ";";
  }
  description.pop_back();
  const std::string side = SideText(group.side);
  SvgWriter svg =
      Chart(kHeight, title + ": robustness of BF10",
            description + " (Beta prior centred on chance, " + side + " side" + (side == "both" ? "s" : "") + ").");
  Heading(svg, title + ": BF10 over prior widths",
          "Beta prior centred on chance, " + side + (side == "both" ? " sides" : " side"));
  std::vector<double> xTicks;
  for (double t = std::ceil(x.lo); t <= x.hi + 1e-9; t += 1) xTicks.push_back(t);
  for (const double sd : {0.002, 0.005, 0.02, 0.05, 0.2})
    if (std::log10(sd) >= x.lo && std::log10(sd) <= x.hi) xTicks.push_back(std::log10(sd));
  std::vector<double> yTicks;
  for (double t = y.hi; t <= y.lo + 1e-9; t += 1) yTicks.push_back(t);
  const auto power = [](double v) { return FormatFigure(std::pow(10.0, v), Figure::kShort); };
  XAxis(svg, x, kTop, y.to, "Standard deviation of the prior", xTicks, power);
  YAxis(svg, y, kLeft, kWidth - kRight, "BF10", yTicks, [](double v) {
    return FormatFigure(std::pow(10.0, v), v >= -3 && v <= 6 ? Figure::kShort : Figure::kBayesFactor);
  });
  svg.Line({kLeft, y(0)}, {kWidth - kRight, y(0)}, "reference");
  svg.Polyline(drawn, "curve");
  for (const auto& [px, py] : drawn) Dot(svg, px, py, 3, "point");
  return svg.Finish();
}

std::string HistogramSvg(const ChartGroup& group, const std::string& title) {
  const Histogram& h = group.figures.histogram;
  const std::vector<std::int64_t>& counts = h.counts;
  const std::vector<double>& expected = h.expected;
  if (counts.size() != expected.size() || h.counted <= 0) return "";
  const auto count = [&](std::size_t k) { return static_cast<double>(counts[k]); };
  // The hits worth a bar: those seen, and those chance expects at least 1 % of the largest bar for.
  double most = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) most = std::max({most, count(k), expected[k]});
  std::size_t first = counts.size(), last = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (count(k) > 0 || expected[k] >= 0.01 * most) {
      first = std::min(first, k);
      last = k;
    }
  }
  constexpr double kHeight = 300;
  const Scale x{static_cast<double>(first) - 0.5, static_cast<double>(last) + 0.5, kLeft, kWidth - kRight};
  const Scale y{most * 1.1, 0, kTop, kHeight - kBottom};
  const std::string fit = h.df > 0 ? "chi-square " + Figure3(h.chiSquare) + " on " + std::to_string(h.df) + " df, p " +
                                         ReportFigure(h.p, Figure::kProbability)
                                   : "too few to test the fit (bins expecting 5 or more: fewer than two)";
  const bool cards = group.unit == "cards";
  const std::string unit = cards ? "set of 25 cards" : "trial of " + std::to_string(h.size) + " flips";
  SvgWriter svg = Chart(kHeight, title + ": hits per " + unit,
                        "Bars: " + std::to_string(h.counted) + " " + (cards ? "sets" : "trials") +
                            " by their hits; dots: the binomial distribution of chance; " + fit + ".");
  Heading(svg, title + ": hits per " + unit, fit);
  std::vector<double> hits;
  for (const double t : Ticks(x.lo, x.hi, 8))
    if (t == std::round(t)) hits.push_back(t);
  XAxis(svg, x, kTop, y.to, "Hits", hits);
  YAxis(svg, y, kLeft, kWidth - kRight, "Number", Ticks(0, most * 1.1, 4));
  const double bar = (x.to - x.from) / static_cast<double>(last - first + 1);
  std::vector<SvgPoint> chance;
  for (std::size_t k = first; k <= last; ++k) {
    const double c = count(k), centre = x(static_cast<double>(k));
    if (c > 0) svg.Rect({centre - bar * 0.4, y(c)}, bar * 0.8, y(0) - y(c), "bar");
    chance.push_back({centre, y(expected[k])});
  }
  svg.Polyline(chance, "chance");
  for (const auto& [px, py] : chance) Dot(svg, px, py, 2.5, "chance-point");
  return svg.Finish();
}

}  // namespace report
