// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the report tests: running the report in-process, reading its
// CSV back, and snapshots of a directory's files.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/options.h"
#include "report/run.h"
#include "support/testenv.h"

namespace reporttest {

struct Run {
  int status = -1;
  std::string out, err;
};

// Parses the arguments as the program does and runs the report.
inline Run Report(std::vector<std::string> args) {
  args.insert(args.begin(), "vspreport");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Run run;
  const pc::Result<report::Options, report::CommandLineEnd> options =
      report::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (!options) {
    run.status = options.error().status;
    run.err = options.error().message;
    return run;
  }
  std::ostringstream out, err;
  run.status = report::RunReport(*options, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// RFC 4180: rows end in CR LF, quoted fields may hold commas, quotes
// (doubled) and line breaks. Fails the test on anything else.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      EXPECT_TRUE(field.empty() && !wasQuoted) << "quote inside a field";
      quoted = wasQuoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      wasQuoted = false;
    } else if (c == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR without LF";
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      wasQuoted = false;
      ++i;
    } else {
      EXPECT_NE(c, '\n') << "bare line feed";
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote";
  EXPECT_TRUE(field.empty() && row.empty()) << "last row without CR LF";
  return rows;
}

// The rows of a CSV file as maps from the header's names.
inline std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& text) {
  auto rows = ParseCsv(text);
  std::vector<std::map<std::string, std::string>> records;
  if (rows.empty()) return records;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].size(), rows[0].size()) << "row " << r;
    std::map<std::string, std::string> record;
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) record[rows[0][c]] = rows[r][c];
    records.push_back(record);
  }
  return records;
}

// Every file under root with its bytes and mode.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const auto mode = std::to_string(static_cast<int>(e.status().permissions()));
    files[e.path().string()] = mode + (e.is_regular_file() ? ":" + testenv::ReadFile(e.path().string()) : ":dir");
  }
  return files;
}

// A test record laid out field by field: name 0-11, subject 12-36, session
// 37-42, date 43-52, time 53-57, trials 58-59, notes 60-129, correct calls
// 130-131, closing notes 132-201.
inline std::string Record(const std::string& file, const std::string& subject, const std::string& digits,
                          const std::string& date, int trials, int correct, const std::string& closing = "done") {
  auto pad = [](std::string text, std::size_t width, char fill = ' ') {
    text.resize(width, fill);
    return text;
  };
  std::string r = pad(file, 12) + pad(subject, 25) + pad(digits, 6) + pad(date, 10) + pad("10:30", 5);
  r += std::string{static_cast<char>(trials & 0xFF), static_cast<char>(trials >> 8)};
  r += pad("begin notes", 70);
  r += std::string{static_cast<char>(correct & 0xFF), static_cast<char>(correct >> 8)};
  r += closing.empty() ? std::string(70, '\0') : pad(closing, 70);
  return r;
}

// A trial line of six numbers, as the tester writes it.
inline std::string Line(long long a, long long b, long long c, long long d, long long e, long long f) {
  std::string line;
  for (long long v : {a, b, c, d, e, f}) line += (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v) + " ";
  return line + "\r\n";
}

// Whether python3 with its jsonschema module can be had.
inline bool HaveJsonSchema() { return std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") == 0; }

// Validates a JSON file against doc/vspreport.schema.json; the validator's
// complaint, or "" when it holds.
inline std::string SchemaProblems(const std::string& jsonPath, const std::string& scratch) {
  const std::string log = scratch + "/schema.log";
  const std::string command =
      "python3 -c 'import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))' " +
      std::string(VESP_SOURCE_DIR) + "/doc/vspreport.schema.json " + jsonPath + " >" + log + " 2>&1";
  if (std::system(command.c_str()) == 0) return {};
  return testenv::ReadFile(log);
}

}  // namespace reporttest
