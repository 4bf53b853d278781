// A whole run of vspreport: read, analyse, write the chosen format.
#pragma once

#include <ostream>

#include "report/options.h"

namespace report {

// Gives the exit status: 0 done (warnings included), 1 an error, told on err.
int RunReport(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace report
