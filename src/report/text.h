// SPDX-License-Identifier: GPL-3.0-or-later
// The report as an 80-column table for the terminal: the sessions with
// their p values and warnings, then each subject and test pooled, with a
// plain-language line.
#pragma once

#include <ostream>

#include "report/analysis.h"

namespace report {

// With trials, each session's sets or trials follow its row.
void WriteTextReport(const Report& report, std::ostream& out, bool trials = false);

}  // namespace report
