// SPDX-License-Identifier: GPL-3.0-or-later
// vspreport: statistics, exports and plots of the sessions in a data directory.
#include <iostream>
#include <string>

#include "confirm/confirm.h"
#include "report/options.h"
#include "report/run.h"

int main(int argc, char** argv) {
  report::Options options;
  int status = 0;
  std::string message;
  if (!report::ParseCommandLine(argc, argv, options, status, message)) {
    (status == 0 ? std::cout : std::cerr) << message;
    return status;
  }
  if (!options.study.empty() && !options.verify) return confirm::RunStudyReport(options, std::cout, std::cerr);
  return report::RunReport(options, std::cout, std::cerr, confirm::CheckStudies);
}
