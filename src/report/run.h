// SPDX-License-Identifier: GPL-3.0-or-later
// A whole run of vspreport: read, analyse, write the chosen format.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "report/analysis.h"
#include "report/options.h"

namespace report {

// Checks of --verify beyond the journal's own (those of the study entries),
// adding their findings.
using ExtraChecks = std::function<void(const std::string& dataPath, std::vector<journal::Finding>& findings)>;

// The report of the data directory: its sessions read (under a progress
// bar) and analysed; the reason instead when they cannot be read.
[[nodiscard]] pc::TextResult<Report> ReadReport(const Options& options, const std::string& dataPath);

// The run of a data directory whose report ReadReport gave: --head, or the
// chosen format written. Gives the exit status, as RunReport.
int WriteReport(const Options& options, const std::string& dataPath, const Report& report, std::ostream& out,
                std::ostream& err);

// Gives the exit status: 0 done (warnings included), 1 an error, told on err.
int RunReport(const Options& options, std::ostream& out, std::ostream& err, const ExtraChecks& extra = {});

}  // namespace report
