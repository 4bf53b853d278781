// SPDX-License-Identifier: GPL-3.0-or-later
// The small charts of a group's figures (a subject and test, or a test over
// every subject), drawn as SVG from its object in the report document:
//   forest:     each session's effect size z/sqrt(N) with its 95 % interval,
//               and the random-effects mean as a diamond;
//   funnel:     effect size against its standard error, with the lines
//               +-1.96 se about the fixed-effect mean;
//   robustness: BF10 against the width (sd) of the prior centred on chance;
//   histogram:  sets or trials by their hits against the binomial of chance.
// Each gives "" when the group has nothing to draw.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace report {

std::string ForestSvg(const nlohmann::json& group, const std::string& title);
std::string FunnelSvg(const nlohmann::json& group, const std::string& title);
std::string RobustnessSvg(const nlohmann::json& group, const std::string& title);
std::string HistogramSvg(const nlohmann::json& group, const std::string& title);

// The most sessions a forest plot draws a row for.
inline constexpr std::size_t kMostForestRows = 100;

}  // namespace report
