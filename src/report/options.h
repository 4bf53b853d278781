// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of vspreport.
#pragma once

#include <string>
#include <vector>

#include "report/analysis.h"
#include "report/selection.h"

namespace report {

enum class Format { kText, kCsv, kJson, kHtml, kPsychDs };

struct Options {
  std::string directory = ".";  // program directory or data directory
  Selection selection;
  Format format = Format::kText;
  std::string outDir;  // empty: standard output
  bool trials = false, raw = false;
  bool png = false;                     // html: a PNG of each plot besides its SVG
  bool verify = false;                  // check the journal and the files instead of reporting
  std::vector<std::string> trustFiles;  // --trust: files of trusted station keys
  std::string anchor;                   // --anchor: an entry's SHA-256 the journal must hold
  bool head = false;                    // print the journal's head anchor instead of reporting
  AnalysisOptions analysis;
  std::string study;  // the confirmatory report of this sealed study instead
};

// Parses the arguments (argv[0] is the program). Gives true with the
// options to run; false when the run ends here with `status`: 0 after
// --help or --version (their text in `message`), 2 after a usage error
// (its text in `message`).
bool ParseCommandLine(int argc, const char* const* argv, Options& options, int& status, std::string& message);

}  // namespace report
