// SPDX-License-Identifier: GPL-3.0-or-later
// The report as one JSON document, in the layout doc/vspreport.schema.json
// describes. This is the one builder of that document: the json format
// writes it; the other outputs read the typed report as it does.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "report/analysis.h"

namespace report {

struct JsonOptions {
  bool trials = false;   // each session gets "trials": one entry per set or trial
  bool raw = false;      // each session gets "raw": one entry per card or flip read
  std::string created;   // "yyyy-mm-ddThh:mm:ssZ" of generator.created
  bool sessions = true;  // false: "sessions" left out, for writers that take them one by one from SessionJson
  bool groups = true;    // false: "subjects" and "overall" left out, for writers that take them one by one
};

nlohmann::json ReportJson(const Report& report, const JsonOptions& options);

// The objects of "sessions", "subjects" and "overall" of the given index.
nlohmann::json SessionJson(const Report& report, std::size_t index, const JsonOptions& options);
nlohmann::json SubjectJson(const Report& report, std::size_t index);
nlohmann::json OverallJson(const Report& report, std::size_t index);

// Writes the document of ReportJson as dump(1, '\t') writes it (invalid
// UTF-8 replaced), then a line end, one session, subject and test at a
// time: no more than one of their objects is held at once.
void WriteReportJson(const Report& report, const JsonOptions& options, std::ostream& out);

}  // namespace report
