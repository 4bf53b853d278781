// SPDX-License-Identifier: GPL-3.0-or-later
// A whole run of vspreport: read, analyse, write the chosen format.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "report/options.h"

namespace report {

// Checks of --verify beyond the journal's own (those of the study entries),
// adding their findings.
using ExtraChecks = std::function<void(const std::string& dataPath, std::vector<journal::Finding>& findings)>;

// Gives the exit status: 0 done (warnings included), 1 an error, told on err.
int RunReport(const Options& options, std::ostream& out, std::ostream& err, const ExtraChecks& extra = {});

}  // namespace report
