// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the cumulative-deviation plots: one layout for the SVG and, where
// the build has cairo, the PNG.
#include "report/plot.h"

#if VESP_HAVE_CAIRO
#include <cairo.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "report/html_style.h"
#include "report/html_text.h"
#include "report/outfile.h"
#include "report/svg.h"
#include "report/text_widths.h"

namespace report {
namespace {

constexpr double kLeft = 78, kRight = 24, kTop = 66, kBottom = 84;  // margins around the plotting area, px
constexpr double kEnvelopeZ = 1.96;
constexpr size_t kMostSessionMarks = 60;  // beyond this, session boundaries would hide the curve
constexpr const char* kFont = "DejaVu Sans";

struct Colour {
  double r, g, b;
};

Colour TraceColour(TraceKind kind) {
  switch (kind) {
    case TraceKind::kAll: return {0.12, 0.31, 0.61};
    case TraceKind::kHigh: return {0.75, 0.22, 0.17};
    case TraceKind::kLow: return {0.12, 0.52, 0.29};
    case TraceKind::kBaseline: return {0.49, 0.24, 0.60};
    case TraceKind::kDecoy: return {0.62, 0.62, 0.62};
  }
  return {};
}

// The class of a trace in the SVG; the stylesheet gives it the colour of TraceColour.
const char* TraceClass(TraceKind kind) {
  switch (kind) {
    case TraceKind::kAll: return "all";
    case TraceKind::kHigh: return "high";
    case TraceKind::kLow: return "low";
    case TraceKind::kBaseline: return "baseline";
    case TraceKind::kDecoy: return "decoy";
  }
  return "";
}

std::string TraceLabel(TraceKind kind, const std::string& unit) {
  switch (kind) {
    case TraceKind::kAll: return unit == "cards" ? "hits" : "all trials";
    case TraceKind::kHigh: return "HIGH aim";
    case TraceKind::kLow: return "LOW aim";
    case TraceKind::kBaseline: return "baseline run, +1 flips";
    case TraceKind::kDecoy: return unit == "cards" ? "decoy targets, same calls" : "decoy runs";
  }
  return {};
}

// The decoys' trace is thinner as well as muted.
double TraceWidth(TraceKind kind) { return kind == TraceKind::kDecoy ? 1.5 : 2; }

// The traces in the order they are drawn: the decoys' first, beneath the others.
std::vector<const PlotTrace*> DrawingOrder(const Plot& plot) {
  std::vector<const PlotTrace*> order;
  for (const PlotTrace& trace : plot.traces) order.push_back(&trace);
  std::stable_partition(order.begin(), order.end(), [](const PlotTrace* t) { return t->kind == TraceKind::kDecoy; });
  return order;
}

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string XAxisLabel(const Plot& plot) { return Capitalised(plot.unit); }
constexpr const char* kYAxisLabel = "Cumulative deviation (hits above chance)";

double Envelope(const Plot& plot, double n) { return kEnvelopeZ * std::sqrt(n * plot.chance * (1 - plot.chance)); }
double Boundary(const Plot& plot, double n) { return plot.boundaryC * std::sqrt(n * plot.chance * (1 - plot.chance)); }
constexpr Colour kBoundaryColour = {0.78, 0.33, 0.05};

// A step of 1, 2 or 5 times a power of ten that cuts the span into about `parts` parts.
double TickStep(double span, int parts) {
  const double raw = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (raw <= factor * power) return std::max(1.0, factor * power);
  }
  return std::max(1.0, 10 * power);
}

std::string TickText(double value) {
  const double rounded = std::round(value);
  if (std::fabs(rounded) >= 1e6) return FormatFigure(rounded, Figure::kBayesFactor);
  return FormatFigure(rounded, Figure::kCount);
}

// Plot coordinates to pixels.
struct Frame {
  double xMax = 1, yMax = 1;
  double width = kPlotWidth - kLeft - kRight, height = kPlotHeight - kTop - kBottom;
  double X(double n) const { return kLeft + n / xMax * width; }
  double Y(double deviation) const { return kTop + (yMax - deviation) / (2 * yMax) * height; }
};

Frame FrameOf(const Plot& plot) {
  Frame frame;
  double largest = 1;
  for (const PlotTrace& trace : plot.traces) {
    for (const PlotPoint& point : trace.points) {
      frame.xMax = std::max(frame.xMax, point.n);
      largest = std::max(largest, std::fabs(point.deviation));
    }
  }
  frame.yMax = std::max({largest, Envelope(plot, frame.xMax), Boundary(plot, frame.xMax)}) * 1.1;
  return frame;
}

#if VESP_HAVE_CAIRO
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void SetColour(cairo_t* cr, Colour c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void UseFont(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Text at (x, y) on its baseline; align 0 is left, 0.5 centred, 1 right.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double align = 0) {
  cairo_move_to(cr, x - align * TextWidth(cr, text), y);
  cairo_show_text(cr, text.c_str());
}

// Measures text in the plot's font with cairo, on a one-pixel surface.
class TextMeter {
 public:
  TextMeter() : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), context_(cairo_create(surface_.get())) {}
  void UseFont(double size, bool bold = false) { report::UseFont(context_.get(), size, bold); }
  double Width(const std::string& text) const { return TextWidth(context_.get(), text); }

 private:
  Surface surface_;
  Context context_;
};
#else
// Measures text in the plot's font from the font's advance widths.
class TextMeter {
 public:
  void UseFont(double size, bool bold = false) {
    size_ = size;
    bold_ = bold;
  }
  double Width(const std::string& text) const { return TextWidth(text, size_, bold_); }

 private:
  double size_ = kDefaultSize;
  bool bold_ = false;
  static constexpr double kDefaultSize = 12;
};
#endif

// Removes the last UTF-8 character: its continuation bytes, then its first byte.
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

struct FittedText {
  std::string text;
  double size;
};

// The text shrunk, then cut with an ellipsis at a character boundary, to fit the width.
FittedText FitText(TextMeter& meter, std::string text, double size, double width, bool bold) {
  meter.UseFont(size, bold);
  while (meter.Width(text) > width && size > 11) meter.UseFont(--size, bold);
  if (meter.Width(text) > width) {
    const std::string ellipsis = "\xE2\x80\xA6";
    while (!text.empty() && meter.Width(text + ellipsis) > width) DropLastCharacter(text);
    text += ellipsis;
  }
  return {text, size};
}

constexpr double kTitleSize = 16, kSubtitleSize = 12, kTickSize = 11, kLabelSize = 12;
constexpr double kTitleBaseline = 26, kSubtitleBaseline = 46;

FittedText FitTitle(TextMeter& meter, const Plot& plot) {
  return FitText(meter, plot.title, kTitleSize, kPlotWidth - kLeft - kRight, true);
}

FittedText FitSubtitle(TextMeter& meter, const Plot& plot) {
  return FitText(meter, plot.subtitle, kSubtitleSize, kPlotWidth - kLeft - kRight, false);
}

// The values of the grid lines of each axis.
std::vector<double> XTicks(const Frame& frame) {
  std::vector<double> ticks;
  const double step = TickStep(frame.xMax, 8);
  for (double n = 0; n <= frame.xMax + 1e-9; n += step) ticks.push_back(n);
  return ticks;
}

std::vector<double> YTicks(const Frame& frame) {
  std::vector<double> ticks;
  const double step = TickStep(frame.yMax, 4);
  for (double d = -std::floor(frame.yMax / step) * step; d <= frame.yMax + 1e-9; d += step) ticks.push_back(d);
  return ticks;
}

constexpr int kEnvelopeSteps = 80;  // enough for a smooth square-root curve at this size

// The band of chance: out along the upper edge, back along the lower one.
std::vector<SvgPoint> EnvelopeOutline(const Plot& plot, const Frame& frame) {
  const auto n = [&](int step) { return frame.xMax * step / kEnvelopeSteps; };
  std::vector<SvgPoint> outline = {{frame.X(0), frame.Y(0)}};
  for (int step = 1; step <= kEnvelopeSteps; ++step)
    outline.push_back({frame.X(n(step)), frame.Y(Envelope(plot, n(step)))});
  for (int step = kEnvelopeSteps; step >= 0; --step)
    outline.push_back({frame.X(n(step)), frame.Y(-Envelope(plot, n(step)))});
  return outline;
}

// One of the two curves +-c sqrt(n p q) of the simultaneous boundary.
std::vector<SvgPoint> BoundaryCurve(const Plot& plot, const Frame& frame, double side) {
  std::vector<SvgPoint> curve;
  for (int step = 0; step <= kEnvelopeSteps; ++step) {
    const double n = frame.xMax * step / kEnvelopeSteps;
    curve.push_back({frame.X(n), frame.Y(side * Boundary(plot, n))});
  }
  return curve;
}

bool ShowsSessionMarks(const Plot& plot) { return plot.sessionStarts.size() <= kMostSessionMarks; }

enum class Swatch { kLine, kBand, kDots };

struct LegendEntry {
  std::string label;
  Swatch swatch;
  Colour colour;
  std::string className;  // of its sample in the SVG
  double width = 2;       // of its line in the PNG
};

std::vector<LegendEntry> LegendEntries(const Plot& plot) {
  std::vector<LegendEntry> entries;
  for (const PlotTrace& trace : plot.traces) {
    entries.push_back({TraceLabel(trace.kind, plot.unit), Swatch::kLine, TraceColour(trace.kind),
                       std::string("trace ") + TraceClass(trace.kind), TraceWidth(trace.kind)});
  }
  entries.push_back({plot.boundaryC > 0 ? "pointwise 95 % envelope" : "95 % envelope of chance",
                     Swatch::kBand,
                     {0.55, 0.65, 0.80},
                     "band",
                     2});
  if (plot.boundaryC > 0)
    entries.push_back({"simultaneous 5 % boundary", Swatch::kLine, kBoundaryColour, "boundary", 2});
  if (!plot.sessionStarts.empty() && ShowsSessionMarks(plot)) {
    // HIGH and LOW trials run on flips of their own: the marks belong to the trace of all trials.
    const char* label = plot.traces.size() > 1 ? "session start (all trials)" : "session start";
    entries.push_back({label, Swatch::kDots, {0.45, 0.45, 0.45}, "session-start", 1});
  }
  return entries;
}

constexpr double kSwatch = 28, kLegendGap = 20;  // a sample and the space before its label; the space after the label
constexpr double kLegendRow = kPlotHeight - 16;

// The legend's one row under the plot: its text size, made smaller where
// the row would not fit, and where each entry begins.
struct LegendLayout {
  double size = 11;
  std::vector<double> x;
};

LegendLayout LayOutLegend(const std::vector<LegendEntry>& entries) {
  TextMeter meter;
  const auto width = [&](double size) {
    meter.UseFont(size);
    double total = -kLegendGap;
    for (const LegendEntry& entry : entries) total += kSwatch + meter.Width(entry.label) + kLegendGap;
    return total;
  };
  LegendLayout layout;
  while (width(layout.size) > kPlotWidth - kLeft - kRight && layout.size > 7) --layout.size;
  meter.UseFont(layout.size);
  double x = kLeft;
  for (const LegendEntry& entry : entries) {
    layout.x.push_back(x);
    x += kSwatch + meter.Width(entry.label) + kLegendGap;
  }
  return layout;
}

// Grid lines sit on the middle of a pixel, as in the PNG.
double PixelMiddle(double at) { return std::round(at) + 0.5; }

void WriteHeading(SvgWriter& svg, const Plot& plot) {
  TextMeter meter;
  const FittedText title = FitTitle(meter, plot), subtitle = FitSubtitle(meter, plot);
  svg.Text({kLeft, kTitleBaseline}, title.text, "title", SvgAnchor::kStart, title.size);
  svg.Text({kLeft, kSubtitleBaseline}, subtitle.text, "subtitle", SvgAnchor::kStart, subtitle.size);
}

void WriteGrid(SvgWriter& svg, const Plot& plot, const Frame& frame) {
  const std::vector<double> xTicks = XTicks(frame), yTicks = YTicks(frame);
  SvgPath grid;
  for (const double n : xTicks)
    grid.MoveTo({PixelMiddle(frame.X(n)), kTop}).LineTo({PixelMiddle(frame.X(n)), kTop + frame.height});
  for (const double d : yTicks)
    grid.MoveTo({kLeft, PixelMiddle(frame.Y(d))}).LineTo({kLeft + frame.width, PixelMiddle(frame.Y(d))});
  svg.Path(grid, "grid");
  svg.Open("g", {{"class", "ticks"}, {"font-size", SvgNumber(kTickSize)}});
  for (const double n : xTicks) svg.Text({frame.X(n), kTop + frame.height + 16}, TickText(n), "", SvgAnchor::kMiddle);
  for (const double d : yTicks) svg.Text({kLeft - 6, frame.Y(d) + 4}, TickText(d), "", SvgAnchor::kEnd);
  svg.Close();
  svg.Open("g", {{"class", "axis-label"}, {"font-size", SvgNumber(kLabelSize)}});
  svg.Text({kLeft + frame.width / 2, kTop + frame.height + 36}, XAxisLabel(plot), "", SvgAnchor::kMiddle);
  svg.Text({20, kTop + frame.height / 2}, kYAxisLabel, "", SvgAnchor::kMiddle, 0, -90);
  svg.Close();
}

void WriteDrawing(SvgWriter& svg, const Plot& plot, const Frame& frame) {
  svg.Open("g", {{"clip-path", svg.Url("area")}});
  SvgPath band;
  const std::vector<SvgPoint> outline = EnvelopeOutline(plot, frame);
  band.MoveTo(outline.front());
  for (const SvgPoint& point : outline) band.LineTo(point);
  svg.Path(band.Close(), "envelope");
  if (plot.boundaryC > 0) {
    SvgPath boundary;
    for (const double side : {1.0, -1.0}) {
      const std::vector<SvgPoint> curve = BoundaryCurve(plot, frame, side);
      boundary.MoveTo(curve.front());
      for (const SvgPoint& point : curve) boundary.LineTo(point);
    }
    svg.Path(boundary, "boundary");
  }
  if (ShowsSessionMarks(plot) && !plot.sessionStarts.empty()) {
    SvgPath marks;
    for (const double n : plot.sessionStarts) {
      marks.MoveTo({PixelMiddle(frame.X(n)), kTop}).LineTo({PixelMiddle(frame.X(n)), kTop + frame.height});
    }
    svg.Path(marks, "session-start");
  }
  svg.Line({kLeft, PixelMiddle(frame.Y(0))}, {kLeft + frame.width, PixelMiddle(frame.Y(0))}, "zero");
  for (const PlotTrace* trace : DrawingOrder(plot)) {
    SvgPath line;
    line.MoveTo({frame.X(trace->points.front().n), frame.Y(trace->points.front().deviation)});
    for (const PlotPoint& point : trace->points) line.LineTo({frame.X(point.n), frame.Y(point.deviation)});
    svg.Path(line, std::string("trace ") + TraceClass(trace->kind));
  }
  svg.Close();
  svg.Rect({kLeft + 0.5, kTop + 0.5}, frame.width - 1, frame.height - 1, "frame");
}

void WriteLegend(SvgWriter& svg, const Plot& plot) {
  const std::vector<LegendEntry> entries = LegendEntries(plot);
  const LegendLayout layout = LayOutLegend(entries);
  svg.Open("g", {{"class", "legend"}, {"font-size", SvgNumber(layout.size)}});
  for (size_t i = 0; i < entries.size(); ++i) {
    const double x = layout.x[i];
    if (entries[i].swatch == Swatch::kBand) {
      svg.Rect({x, kLegendRow - 5}, 22, 10, entries[i].className);
    } else {
      svg.Line({x, kLegendRow}, {x + 22, kLegendRow}, entries[i].className);
    }
    svg.Text({x + kSwatch, kLegendRow + 4}, entries[i].label, "");
  }
  svg.Close();
}

std::string Description(const Plot& plot) {
  std::string text =
      plot.subtitle + ". Horizontal axis: " + XAxisLabel(plot) + ". Vertical axis: " + kYAxisLabel + ". Traces:";
  for (const PlotTrace& trace : plot.traces) {
    text += " " + TraceLabel(trace.kind, plot.unit) + " (ends at " +
            FormatFigure(trace.points.back().deviation, Figure::kDecimal) + " after " +
            FormatFigure(trace.points.back().n, Figure::kCount) + " " + plot.unit + ");";
  }
  text +=
      " 95 % envelope of chance (\xC2\xB1"
      "1.96 \xE2\x88\x9A(npq)), pointwise.";
  if (plot.boundaryC > 0)
    text += " Simultaneous boundary \xC2\xB1" + FormatFigure(plot.boundaryC, Figure::kDecimal) +
            " \xE2\x88\x9A(npq), crossed anywhere along the planned length with probability 0.05 under chance.";
  return text;
}

#if VESP_HAVE_CAIRO
void DrawHeading(cairo_t* cr, const Plot& plot) {
  TextMeter meter;
  cairo_set_source_rgb(cr, 0, 0, 0);
  const FittedText title = FitTitle(meter, plot);
  UseFont(cr, title.size, true);
  DrawText(cr, title.text, kLeft, kTitleBaseline);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  const FittedText subtitle = FitSubtitle(meter, plot);
  UseFont(cr, subtitle.size);
  DrawText(cr, subtitle.text, kLeft, kSubtitleBaseline);
}

void DrawGrid(cairo_t* cr, const Plot& plot, const Frame& frame) {
  UseFont(cr, kTickSize);
  cairo_set_line_width(cr, 1);
  for (const double n : XTicks(frame)) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, std::round(frame.X(n)) + 0.5, kTop);
    cairo_line_to(cr, std::round(frame.X(n)) + 0.5, kTop + frame.height);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    DrawText(cr, TickText(n), frame.X(n), kTop + frame.height + 16, 0.5);
  }
  for (const double d : YTicks(frame)) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, kLeft, std::round(frame.Y(d)) + 0.5);
    cairo_line_to(cr, kLeft + frame.width, std::round(frame.Y(d)) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    DrawText(cr, TickText(d), kLeft - 6, frame.Y(d) + 4, 1);
  }
  UseFont(cr, kLabelSize);
  cairo_set_source_rgb(cr, 0, 0, 0);
  DrawText(cr, XAxisLabel(plot), kLeft + frame.width / 2, kTop + frame.height + 36, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 20, kTop + frame.height / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  DrawText(cr, kYAxisLabel, 0, 0, 0.5);
  cairo_restore(cr);
}

void DrawEnvelope(cairo_t* cr, const Plot& plot, const Frame& frame) {
  for (const SvgPoint& point : EnvelopeOutline(plot, frame)) cairo_line_to(cr, point.x, point.y);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0.55, 0.65, 0.80, 0.25);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.62, 0.75);
  const double dash[] = {5, 3};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawBoundary(cairo_t* cr, const Plot& plot, const Frame& frame) {
  if (plot.boundaryC <= 0) return;
  SetColour(cr, kBoundaryColour);
  cairo_set_line_width(cr, 1.5);
  for (const double side : {1.0, -1.0}) {
    for (const SvgPoint& point : BoundaryCurve(plot, frame, side)) cairo_line_to(cr, point.x, point.y);
    cairo_stroke(cr);
  }
}

void DrawSessionMarks(cairo_t* cr, const Plot& plot, const Frame& frame) {
  if (!ShowsSessionMarks(plot)) return;
  const double dots[] = {1, 3};
  cairo_set_dash(cr, dots, 2, 0);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_set_line_width(cr, 1);
  for (const double n : plot.sessionStarts) {
    cairo_move_to(cr, std::round(frame.X(n)) + 0.5, kTop);
    cairo_line_to(cr, std::round(frame.X(n)) + 0.5, kTop + frame.height);
    cairo_stroke(cr);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawTraces(cairo_t* cr, const Plot& plot, const Frame& frame) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, kLeft, std::round(frame.Y(0)) + 0.5);
  cairo_line_to(cr, kLeft + frame.width, std::round(frame.Y(0)) + 0.5);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const PlotTrace* trace : DrawingOrder(plot)) {
    for (const PlotPoint& point : trace->points) cairo_line_to(cr, frame.X(point.n), frame.Y(point.deviation));
    SetColour(cr, TraceColour(trace->kind));
    cairo_set_line_width(cr, TraceWidth(trace->kind));
    cairo_stroke(cr);
  }
}

void DrawSwatch(cairo_t* cr, const LegendEntry& entry, double x, double row) {
  if (entry.swatch == Swatch::kBand) {
    cairo_rectangle(cr, x, row - 5, 22, 10);
    SetColour(cr, entry.colour, 0.35);
    cairo_fill(cr);
    return;
  }
  const double dots[] = {1, 3};
  if (entry.swatch == Swatch::kDots) cairo_set_dash(cr, dots, 2, 0);
  cairo_set_line_width(cr, entry.swatch == Swatch::kDots ? 1 : entry.width);
  cairo_move_to(cr, x, row);
  cairo_line_to(cr, x + 22, row);
  SetColour(cr, entry.colour);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawLegend(cairo_t* cr, const Plot& plot) {
  const std::vector<LegendEntry> entries = LegendEntries(plot);
  const LegendLayout layout = LayOutLegend(entries);
  UseFont(cr, layout.size);
  for (size_t i = 0; i < entries.size(); ++i) {
    DrawSwatch(cr, entries[i], layout.x[i], kLegendRow);
    cairo_set_source_rgb(cr, 0, 0, 0);
    DrawText(cr, entries[i].label, layout.x[i] + kSwatch, kLegendRow + 4);
  }
}

void Draw(cairo_t* cr, const Plot& plot) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const Frame frame = FrameOf(plot);
  DrawHeading(cr, plot);
  DrawGrid(cr, plot, frame);
  cairo_save(cr);
  cairo_rectangle(cr, kLeft, kTop, frame.width, frame.height);
  cairo_clip(cr);
  DrawEnvelope(cr, plot, frame);
  DrawBoundary(cr, plot, frame);
  DrawSessionMarks(cr, plot, frame);
  DrawTraces(cr, plot, frame);
  cairo_restore(cr);
  cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, frame.width - 1, frame.height - 1);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  DrawLegend(cr, plot);
}

void DrawOn(cairo_surface_t* surface, const Plot& plot) {
  const Context cr(cairo_create(surface));
  Draw(cr.get(), plot);
}
#endif

}  // namespace

std::string PlotSvg(const Plot& plot, SvgForm form) {
  const Frame frame = FrameOf(plot);
  SvgWriter svg(form, {.width = kPlotWidth,
                       .height = kPlotHeight,
                       .className = "plot",
                       .title = plot.title,
                       .description = Description(plot),
                       .idPrefix = "plot-",
                       .style = kPlotStyle});
  svg.OpenDefs();
  svg.Open("clipPath", {{"id", svg.Id("area")}});
  svg.Rect({kLeft, kTop}, frame.width, frame.height, "");
  svg.Close();
  svg.Close();
  svg.Rect({0, 0}, kPlotWidth, kPlotHeight, "paper");
  WriteHeading(svg, plot);
  WriteGrid(svg, plot, frame);
  WriteDrawing(svg, plot, frame);
  WriteLegend(svg, plot);
  return svg.Finish();
}

#if VESP_HAVE_CAIRO
bool DrawsPng() { return true; }

pc::TextResult<> WritePlotPng(const Plot& plot, const std::filesystem::path& file) {
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight));
  DrawOn(surface.get(), plot);
  return WriteOutputBytes(file, [&surface](const std::function<bool(const void*, std::size_t)>& put) {
    const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
      const auto& to = *static_cast<const std::function<bool(const void*, std::size_t)>*>(closure);
      return to(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    return cairo_surface_write_to_png_stream(surface.get(), write, const_cast<void*>(static_cast<const void*>(&put))) ==
           CAIRO_STATUS_SUCCESS;
  });
}
#else
bool DrawsPng() { return false; }

pc::TextResult<> WritePlotPng(const Plot&, const std::filesystem::path& file) {
  return file.string() + ": this build draws no PNG (it has no cairo)";
}
#endif

}  // namespace report
