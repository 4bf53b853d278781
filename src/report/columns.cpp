// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/columns.h"

namespace report {

std::string CellText(const CellValue& value, Figure figure) {
  if (const auto* count = std::get_if<std::int64_t>(&value)) return std::to_string(*count);
  if (const auto* number = std::get_if<double>(&value)) return ReportFigure(*number, figure);
  return std::get<std::string>(value);
}

std::string TargetText(const TrialPoint& trial) { return trial.target == 1 ? "HIGH" : trial.target == -1 ? "LOW" : ""; }

std::span<const Column<TrialPoint>> TrialColumns() {
  static const Column<TrialPoint> kColumns[] = {
      {.header = "Trial",
       .key = "trial",
       .value = [](const TrialPoint& t) { return CellValue(std::int64_t{t.trial}); },
       .cardsHeader = "Set"},
      {.header = "Target",
       .key = "target",
       .kind = CellKind::kText,
       .value = [](const TrialPoint& t) { return CellValue(TargetText(t)); }},
      {.header = "Deviation",
       .key = "deviation",
       .figure = Figure::kShort,
       .value = [](const TrialPoint& t) { return CellValue(t.deviation); }},
      {.header = "Running total",
       .key = "running",
       .figure = Figure::kShort,
       .value = [](const TrialPoint& t) { return CellValue(t.running); }},
      {.header = "Flips",
       .key = "flips",
       .value = [](const TrialPoint& t) { return CellValue(t.flips); },
       .cardsHeader = "Cards"},
      {.header = "Hits", .key = "hits", .value = [](const TrialPoint& t) { return CellValue(t.hits); }},
  };
  return kColumns;
}

}  // namespace report
