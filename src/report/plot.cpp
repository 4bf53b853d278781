// Drawing of the cumulative-deviation plots: one cairo drawing for the SVG and the PNG.
#include "report/plot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "report/html_text.h"
#include "report/outfile.h"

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
  }
  return {};
}

std::string TraceLabel(TraceKind kind, const std::string& unit) {
  switch (kind) {
    case TraceKind::kAll: return unit == "cards" ? "hits" : "all trials";
    case TraceKind::kHigh: return "HIGH aim";
    case TraceKind::kLow: return "LOW aim";
    case TraceKind::kBaseline: return "baseline run, +1 flips";
  }
  return {};
}

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string XAxisLabel(const Plot& plot) { return Capitalised(plot.unit); }
constexpr const char* kYAxisLabel = "Cumulative deviation (hits above chance)";

double Envelope(const Plot& plot, double n) { return kEnvelopeZ * std::sqrt(n * plot.chance * (1 - plot.chance)); }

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
  frame.yMax = std::max(largest, Envelope(plot, frame.xMax)) * 1.1;
  return frame;
}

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

// Removes the last UTF-8 character: its continuation bytes, then its first byte.
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

// The text shrunk, then cut with an ellipsis at a character boundary, to fit the width.
void DrawFittedText(cairo_t* cr, std::string text, double x, double y, double size, double width, bool bold) {
  UseFont(cr, size, bold);
  while (TextWidth(cr, text) > width && size > 11) UseFont(cr, --size, bold);
  if (TextWidth(cr, text) > width) {
    const std::string ellipsis = "\xE2\x80\xA6";
    while (!text.empty() && TextWidth(cr, text + ellipsis) > width) DropLastCharacter(text);
    text += ellipsis;
  }
  DrawText(cr, text, x, y);
}

void DrawHeading(cairo_t* cr, const Plot& plot) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  DrawFittedText(cr, plot.title, kLeft, 26, 16, kPlotWidth - kLeft - kRight, true);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  DrawFittedText(cr, plot.subtitle, kLeft, 46, 12, kPlotWidth - kLeft - kRight, false);
}

void DrawGrid(cairo_t* cr, const Plot& plot, const Frame& frame) {
  UseFont(cr, 11);
  cairo_set_line_width(cr, 1);
  const double xStep = TickStep(frame.xMax, 8);
  for (double n = 0; n <= frame.xMax + 1e-9; n += xStep) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, std::round(frame.X(n)) + 0.5, kTop);
    cairo_line_to(cr, std::round(frame.X(n)) + 0.5, kTop + frame.height);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    DrawText(cr, TickText(n), frame.X(n), kTop + frame.height + 16, 0.5);
  }
  const double yStep = TickStep(frame.yMax, 4);
  for (double d = -std::floor(frame.yMax / yStep) * yStep; d <= frame.yMax + 1e-9; d += yStep) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, kLeft, std::round(frame.Y(d)) + 0.5);
    cairo_line_to(cr, kLeft + frame.width, std::round(frame.Y(d)) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    DrawText(cr, TickText(d), kLeft - 6, frame.Y(d) + 4, 1);
  }
  UseFont(cr, 12);
  cairo_set_source_rgb(cr, 0, 0, 0);
  DrawText(cr, XAxisLabel(plot), kLeft + frame.width / 2, kTop + frame.height + 36, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 20, kTop + frame.height / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  DrawText(cr, kYAxisLabel, 0, 0, 0.5);
  cairo_restore(cr);
}

void DrawEnvelope(cairo_t* cr, const Plot& plot, const Frame& frame) {
  constexpr int kSteps = 80;  // enough for a smooth square-root curve at this size
  const auto n = [&](int step) { return frame.xMax * step / kSteps; };
  cairo_move_to(cr, frame.X(0), frame.Y(0));
  for (int step = 1; step <= kSteps; ++step) cairo_line_to(cr, frame.X(n(step)), frame.Y(Envelope(plot, n(step))));
  for (int step = kSteps; step >= 0; --step) cairo_line_to(cr, frame.X(n(step)), frame.Y(-Envelope(plot, n(step))));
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

void DrawSessionMarks(cairo_t* cr, const Plot& plot, const Frame& frame) {
  if (plot.sessionStarts.size() > kMostSessionMarks) return;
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
  for (const PlotTrace& trace : plot.traces) {
    for (const PlotPoint& point : trace.points) cairo_line_to(cr, frame.X(point.n), frame.Y(point.deviation));
    SetColour(cr, TraceColour(trace.kind));
    cairo_stroke(cr);
  }
}

enum class Swatch { kLine, kBand, kDots };

struct LegendEntry {
  std::string label;
  Swatch swatch;
  Colour colour;
};

std::vector<LegendEntry> LegendEntries(const Plot& plot) {
  std::vector<LegendEntry> entries;
  for (const PlotTrace& trace : plot.traces) {
    entries.push_back({TraceLabel(trace.kind, plot.unit), Swatch::kLine, TraceColour(trace.kind)});
  }
  entries.push_back({"95 % envelope of chance", Swatch::kBand, {0.55, 0.65, 0.80}});
  if (!plot.sessionStarts.empty() && plot.sessionStarts.size() <= kMostSessionMarks) {
    // HIGH and LOW trials run on flips of their own: the marks belong to the trace of all trials.
    const char* label = plot.traces.size() > 1 ? "session start (all trials)" : "session start";
    entries.push_back({label, Swatch::kDots, {0.45, 0.45, 0.45}});
  }
  return entries;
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
  cairo_set_line_width(cr, entry.swatch == Swatch::kDots ? 1 : 2);
  cairo_move_to(cr, x, row);
  cairo_line_to(cr, x + 22, row);
  SetColour(cr, entry.colour);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// One row under the plot, its text made smaller where it would not fit.
void DrawLegend(cairo_t* cr, const Plot& plot) {
  constexpr double kSwatch = 28, kGap = 20;  // a sample and the space before its label; the space after the label
  const std::vector<LegendEntry> entries = LegendEntries(plot);
  const auto width = [&](double size) {
    UseFont(cr, size);
    double total = -kGap;
    for (const LegendEntry& entry : entries) total += kSwatch + TextWidth(cr, entry.label) + kGap;
    return total;
  };
  double size = 11;
  while (width(size) > kPlotWidth - kLeft - kRight && size > 7) --size;
  double x = kLeft;
  const double row = kPlotHeight - 16;
  for (const LegendEntry& entry : entries) {
    DrawSwatch(cr, entry, x, row);
    cairo_set_source_rgb(cr, 0, 0, 0);
    DrawText(cr, entry.label, x + kSwatch, row + 4);
    x += kSwatch + TextWidth(cr, entry.label) + kGap;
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
  DrawSessionMarks(cr, plot, frame);
  DrawTraces(cr, plot, frame);
  cairo_restore(cr);
  cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, frame.width - 1, frame.height - 1);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  DrawLegend(cr, plot);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void DrawOn(cairo_surface_t* surface, const Plot& plot) {
  const Context cr(cairo_create(surface));
  Draw(cr.get(), plot);
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string Description(const Plot& plot) {
  std::string text =
      plot.subtitle + ". Horizontal axis: " + XAxisLabel(plot) + ". Vertical axis: " + kYAxisLabel + ". Traces:";
  for (const PlotTrace& trace : plot.traces) {
    text += " " + TraceLabel(trace.kind, plot.unit) + " (ends at " +
            FormatFigure(trace.points.back().deviation, Figure::kDecimal) + " after " +
            FormatFigure(trace.points.back().n, Figure::kCount) + " " + plot.unit + ");";
  }
  return text +
         " 95 % envelope of chance (\xC2\xB1"
         "1.96 \xE2\x88\x9A(npq)).";
}

}  // namespace

std::string PlotSvg(const Plot& plot) {
  std::string svg;
  {
    const Surface surface(cairo_svg_surface_create_for_stream(AppendToString, &svg, kPlotWidth, kPlotHeight));
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    DrawOn(surface.get(), plot);
  }
  // The drawing's text is glyph outlines; the words themselves go into <title> and <desc>.
  const size_t root = svg.find("<svg");
  const size_t rootEnd = root == std::string::npos ? root : svg.find('>', root);
  if (rootEnd != std::string::npos) {
    svg.insert(rootEnd + 1, "\n<title>" + EscapeMarkup(plot.title) + "</title>\n<desc>" +
                                EscapeMarkup(Description(plot)) + "</desc>");
  }
  return svg;
}

bool WritePlotPng(const Plot& plot, const std::filesystem::path& file, std::string& error) {
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight));
  DrawOn(surface.get(), plot);
  return WriteOutputBytes(
      file,
      [&surface](const std::function<bool(const void*, std::size_t)>& put) {
        const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
          const auto& to = *static_cast<const std::function<bool(const void*, std::size_t)>*>(closure);
          return to(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
        };
        return cairo_surface_write_to_png_stream(surface.get(), write, const_cast<void*>(static_cast<const void*>(&put))) ==
               CAIRO_STATUS_SUCCESS;
      },
      error);
}

}  // namespace report
