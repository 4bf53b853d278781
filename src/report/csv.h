// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV files of a report: RFC 4180 (CR LF rows, fields quoted where they
// hold a comma, a quote or a line break), UTF-8, "." decimals whatever the
// locale, a header row.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report/analysis.h"

namespace report {

// sessions.csv: one row per session with the fields of the JSON sessions.
void WriteSessionsCsv(const Report& report, std::ostream& out);
// groups.csv: one row per subject and test, then one per test overall, with
// the pooled figures, the meta-analysis, power and the corrections.
void WriteGroupsCsv(const Report& report, std::ostream& out);
// trials.csv: one row per set or trial.
void WriteTrialsCsv(const Report& report, std::ostream& out);
// raw.csv: one row per card or flip, read from the raw-data files one
// session at a time (a long run holds millions of flips).
void WriteRawCsv(const Report& report, std::ostream& out);

// One field, quoted when it needs to be.
std::string CsvField(std::string_view text);
// A number as the shortest text that reads back as the same double, "."
// decimals; empty for NaN and infinities.
std::string ShortestText(double value);

}  // namespace report
