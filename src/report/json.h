// The report as one JSON document, in the layout doc/vspreport.schema.json
// describes. This is the one builder of that document: the json format
// writes it, and other outputs may read their data from it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "report/analysis.h"

namespace report {

struct JsonOptions {
  bool trials = false;   // each session gets "trials": one entry per set or trial
  bool raw = false;      // each session gets "raw": one entry per card or flip read
  std::string created;   // "yyyy-mm-ddThh:mm:ssZ" of generator.created
  bool sessions = true;  // false: "sessions" left out, for writers that take them one by one from SessionJson
};

nlohmann::json ReportJson(const Report& report, const JsonOptions& options);

// The object of the report's session of the given index, as "sessions" holds it.
nlohmann::json SessionJson(const Report& report, std::size_t index, const JsonOptions& options);

// The current time as generator.created wants it.
std::string UtcTimestamp();

}  // namespace report
