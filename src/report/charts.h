// SPDX-License-Identifier: GPL-3.0-or-later
// The small charts of a group's figures (a subject and test, or a test over
// every subject), drawn as SVG from its figures in the typed report:
//   forest:     each session's effect size z/sqrt(N) with its 95 % interval,
//               and the random-effects mean as a diamond;
//   funnel:     effect size against its standard error, with the lines
//               +-1.96 se about the fixed-effect mean;
//   robustness: BF10 against the width (sd) of the prior centred on chance;
//   histogram:  sets or trials by their hits against the binomial of chance.
// Each gives "" when the group has nothing to draw.
#pragma once

#include <string>
#include <vector>

#include "report/analysis.h"

namespace report {

// What the charts draw of a group: its figures, the report's sessions its
// meta-analysis names, its unit and the side of its robustness curve.
struct ChartGroup {
  const GroupFigures& figures;
  const std::vector<SessionResult>& sessions;
  std::string unit;  // "cards" or "flips"
  PriorSide side = PriorSide::kBoth;
};

// The group of a subject and test, or of a test overall, in the report.
ChartGroup ChartGroupOf(const Report& report, const GroupFigures& figures, const std::string& test);

std::string ForestSvg(const ChartGroup& group, const std::string& title);
std::string FunnelSvg(const ChartGroup& group, const std::string& title);
std::string RobustnessSvg(const ChartGroup& group, const std::string& title);
std::string HistogramSvg(const ChartGroup& group, const std::string& title);

// The most sessions a forest plot draws a row for.
inline constexpr std::size_t kMostForestRows = 100;

}  // namespace report
