// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module VIEWPLOT
// Plot selection: test type, criteria, the list of sessions, the detail
// window and the vertical scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "platform/files.h"

// The plot of a recorded session chosen by its kind, dates and subject;
// the search offers the file code of the subject last chosen.
void ViewPlots(const Settings& settings, std::string_view lastFileCode);

// What a search of VTRECORD.TBL looks for; testCode "??" takes any kind.
// The description heads the plot: "Single " and the kind's name.
struct PlotCriteria {
  std::string testCode;
  std::int32_t beginDate = 0;
  std::int32_t endDate = 99999999;
  std::string fileCode;
  std::string description;
};

// The type-of-test menu and the criteria form; nothing when either was
// left with Esc.
[[nodiscard]] std::optional<PlotCriteria> SelectPlotCriteria(const Palette& colors, std::string_view lastFileCode);

inline constexpr int kMaxPlotMatches = 200;

// The matching sessions, newest first: each one's list line and record
// number. limitReached when the search stopped at the 200th match.
struct SessionMatches {
  std::vector<std::string> lines;
  std::vector<std::int32_t> records;
  bool limitReached = false;
};

// Scans the open record table from its last record back to the first.
[[nodiscard]] SessionMatches FindSessions(pc::File& table, const PlotCriteria& criteria);
