// SPDX-License-Identifier: GPL-3.0-or-later
// Cumulative-deviation plots of recorded sessions: the running sum of hits
// minus the hits chance expects, against the cards called or flips made, with
// the 95 % envelope of chance. Written as SVG by the report's own writer and,
// when asked for, drawn as PNG with cairo; both lay out their text alike.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"
#include "report/analysis.h"
#include "report/svg.h"

namespace report {

// Which trials a trace follows; each kind has its own colour and legend text.
// kDecoy follows the session's decoys against the same calls, drawn muted
// beneath the others.
enum class TraceKind { kAll, kHigh, kLow, kBaseline, kDecoy };

struct PlotPoint {
  double n = 0;          // cards or flips so far on this trace
  double deviation = 0;  // hits so far minus the hits expected by chance
};

struct PlotTrace {
  TraceKind kind = TraceKind::kAll;
  std::vector<PlotPoint> points;  // starts at (0, 0)
};

struct Plot {
  std::string title;     // subject, code and test
  std::string subtitle;  // the date or the span of dates
  std::string unit;      // "cards" or "flips"
  double chance = 0.2;   // probability of a hit on one card or flip
  std::vector<PlotTrace> traces;
  std::vector<double> sessionStarts;  // where each chained session after the first begins
  // The simultaneous boundary +-c sqrt(n p q): crossed anywhere along the
  // planned length with probability 0.05 under chance. 0: none drawn.
  double boundaryC = 0;
};

// The plot of one session of the report: the running sum of each trial's
// deviation against its cards or flips.
Plot SessionPlot(const SessionResult& session);

// The plot of a subject and test: its sessions (given in date order) chained.
Plot SubjectPlot(const SubjectResult& subject, const std::vector<const SessionResult*>& sessions);

constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 450;

// The plot as SVG, inline in a page (styled by report.css) or as a file (with
// the plot's rules of report.css in it); its <title> is the plot's title and
// its <desc> names the axes and traces, for readers that cannot see the drawing.
std::string PlotSvg(const Plot& plot, SvgForm form = SvgForm::kFile);

// True where the build draws PNG plots (it has cairo; the Windows build has not).
bool DrawsPng();
// Writes the plot as a kPlotWidth x kPlotHeight PNG file; or why not (as
// in a build without PNG plots).
pc::TextResult<> WritePlotPng(const Plot& plot, const std::filesystem::path& file);

}  // namespace report
