// SPDX-License-Identifier: GPL-3.0-or-later
// vspreport: statistics, exports and plots of the sessions in a data directory.
#include <iostream>
#include <string>

#include "confirm/confirm.h"
#include "report/options.h"
#include "report/run.h"

int main(int argc, char** argv) {
  const pc::Result<report::Options, report::CommandLineEnd> parsed = report::ParseCommandLine(argc, argv);
  if (!parsed) {
    const report::CommandLineEnd end = parsed.error();
    (end.status == 0 ? std::cout : std::cerr) << end.message;
    return end.status;
  }
  const report::Options& options = *parsed;
  if (!options.study.empty() && !options.verify) return confirm::RunStudyReport(options, std::cout, std::cerr);
  return report::RunReport(options, std::cout, std::cerr, confirm::CheckStudies);
}
