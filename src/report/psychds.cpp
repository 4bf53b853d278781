// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/psychds.h"

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "platform/host.h"
#include "report/csv.h"
#include "report/json.h"
#include "report/outfile.h"

namespace report {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Column {
  const char* name;
  const char* description;
};

constexpr Column kTrialColumns[] = {
    {"subject", "the subject's file code"},
    {"session", "the session number"},
    {"record", "the session's record number in the test record table, from 1"},
    {"test", "CL clairvoyance, PC precognition, TL telepathy, KN psychokinesis, BL baseline run of the generator"},
    {"date", "the session's date, yyyy-mm-dd"},
    {"trial", "the set of 25 cards or the trial of flips, numbered as recorded"},
    {"target", "psychokinesis: the aim of the trial, HIGH or LOW; empty otherwise"},
    {"attempts", "cards called in the set or flips in the trial"},
    {"hits", "correct calls, flips in the aimed direction, or +1 flips (baseline runs)"},
    {"chance", "the chance of a hit on one attempt: 0.2 for cards, 0.5 for flips"},
    {"deviation", "hits minus attempts times chance"},
    {"running", "the sum of the deviations so far in the session"},
};

constexpr Column kRawColumns[] = {
    {"number", "the card or flip within its set or trial, from 1"},
    {"card", "card tests: the target card"},
    {"call", "card tests: the card called"},
    {"flip", "psychokinesis and baseline runs: the flip, +1 or -1"},
    {"so_far", "matches so far in the set, or the trial sum so far"},
};

constexpr const char* kRawShared[] = {"subject", "session", "record", "test", "trial"};

std::string Header(const std::vector<std::string>& names) {
  std::string line;
  for (const std::string& n : names) line += (line.empty() ? "" : ",") + CsvField(n);
  return line + "\r\n";
}

std::vector<std::string> TrialHeader() {
  std::vector<std::string> names;
  for (const Column& c : kTrialColumns) names.emplace_back(c.name);
  return names;
}

std::vector<std::string> RawHeader() {
  std::vector<std::string> names(std::begin(kRawShared), std::end(kRawShared));
  for (const Column& c : kRawColumns) names.emplace_back(c.name);
  return names;
}

std::string TrialRows(const SessionResult& r) {
  std::string rows;
  const double chance = r.stats.chance;
  for (const TrialPoint& t : r.trials) {
    rows += CsvField(r.data.code) + "," + std::to_string(r.data.session) + "," + std::to_string(r.data.record) + "," +
            r.data.test + "," + r.data.date + "," + std::to_string(t.trial) + "," +
            (t.target == 1    ? "HIGH"
             : t.target == -1 ? "LOW"
                              : "") +
            "," + std::to_string(t.flips) + "," + std::to_string(t.hits) + "," + ShortestText(chance) + "," +
            ShortestText(t.deviation) + "," + ShortestText(t.running) + "\r\n";
  }
  return rows;
}

pc::TextResult<> WriteRawRows(const RawDataReader& reader, const SessionResult& r, const fs::path& file) {
  const bool cards = IsCardTest(r.data.test);
  const std::string lead = CsvField(r.data.code) + "," + std::to_string(r.data.session) + "," +
                           std::to_string(r.data.record) + "," + r.data.test + ",";
  return WriteOutputFile(file, [&](std::ostream& out) {
    out << Header(RawHeader());
    reader.ForEach(r.data, [&](const RawLine& raw) {
      out << lead << raw.trial << ',' << raw.number << ',' << CsvField(cards ? raw.target : "") << ','
          << CsvField(cards ? raw.call : "") << ',' << (cards ? "" : std::to_string(raw.flip)) << ',' << raw.soFar
          << "\r\n";
    });
  });
}

json Description(const Report& report) {
  json variables = json::array();
  std::set<std::string> named;
  const auto add = [&](const Column& c) {
    if (named.insert(c.name).second)
      variables.push_back({{"@type", "PropertyValue"}, {"name", c.name}, {"description", c.description}});
  };
  for (const Column& c : kTrialColumns) add(c);
  for (const Column& c : kRawColumns) add(c);
  return {{"@context", "https://schema.org"},
          {"@type", "Dataset"},
          {"name", "Vespran Tester sessions of " + report.dataPath},
          {"description",
           "Sessions of card guessing (clairvoyance, precognition, telepathy; chance 1/5 per card), psychokinesis "
           "and baseline runs of the generator (chance 1/2 per flip) recorded by the Vespran Tester, exported by "
           "vspreport: one file of sets or trials per subject and session in data/, and with raw rows one file of "
           "cards or flips per session in data/raw/. File names carry the keywords subject, session and, where a "
           "subject's session number was recorded twice, record (the session's record number)."},
          {"dateCreated", pc::host::UtcTimestamp()},
          {"variableMeasured", variables}};
}

std::string Codebook() {
  std::string text = "name,description,files\r\n";
  for (const Column& c : kTrialColumns) text += std::string(c.name) + "," + CsvField(c.description) + ",trials\r\n";
  for (const Column& c : kRawColumns) text += std::string(c.name) + "," + CsvField(c.description) + ",raw\r\n";
  return text;
}

}  // namespace

std::string KeywordValue(const std::string& text) {
  std::string value;
  for (const char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) value += c;
  return value.empty() ? "x" : value;
}

pc::TextResult<> WritePsychDs(const Report& report, const fs::path& outDir, bool raw) {
  std::vector<fs::path> dirs{outDir, outDir / "data", outDir / "documentation"};
  if (raw) dirs.push_back(outDir / "data" / "raw");
  for (const fs::path& dir : dirs) {
    if (pc::TextResult<> made = MakeOutputDirectory(dir); !made) return made;
  }
  std::map<std::string, int> uses;  // subject and session keywords, to tell repeated numbers apart
  for (const SessionResult& r : report.sessions)
    if (!r.trials.empty()) ++uses[KeywordValue(r.data.code) + "_" + std::to_string(r.data.session)];
  const RawDataReader reader(report.dataPath);
  const std::string header = Header(TrialHeader());
  for (const SessionResult& r : report.sessions) {
    if (r.trials.empty()) continue;
    const std::string key = KeywordValue(r.data.code) + "_" + std::to_string(r.data.session);
    std::string base = "subject-" + KeywordValue(r.data.code) + "_session-" + std::to_string(r.data.session);
    if (uses[key] > 1) base += "_record-" + std::to_string(r.data.record);
    if (pc::TextResult<> done = WriteOutputFile(outDir / "data" / (base + "_data.csv"), header + TrialRows(r)); !done)
      return done;
    if (!raw) continue;
    if (pc::TextResult<> done = WriteRawRows(reader, r, outDir / "data" / "raw" / (base + "_level-raw_data.csv"));
        !done)
      return done;
  }
  if (pc::TextResult<> done = WriteOutputFile(outDir / "dataset_description.json", Description(report).dump(2) + "\n");
      !done)
    return done;
  return WriteOutputFile(outDir / "documentation" / "codebook.csv", Codebook());
}

}  // namespace report
