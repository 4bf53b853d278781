// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of vspreport.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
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

// A run that ends at its command line: its exit status, 0 after --help or
// --version (their text in `message`), 2 after a usage error (its text in
// `message`).
struct CommandLineEnd {
  int status = 0;
  std::string message;
  bool operator==(const CommandLineEnd&) const = default;
};
// Parses the arguments (argv[0] is the program): the options to run, or
// the end of the run.
[[nodiscard]] pc::Result<Options, CommandLineEnd> ParseCommandLine(int argc, const char* const* argv);

}  // namespace report
