// SPDX-License-Identifier: GPL-3.0-or-later
// The report's directory reader on a data directory made from the input:
// the input's parts, split at the marker "\n=====\n", are VTRECORD.TBL,
// VTSUBJCT.TBL, then the trial data file, the raw-data file and the decoy
// file of record 1, record 2 and so on. Whatever the bytes, the reading and
// every output (the plots' traces among them) finish, the statistics stay within
// their ranges, and the decoys' steps add up to their tally.
#include <cmath>
#include <filesystem>
#include <sstream>

#include "fuzzsupport.h"
#include "report/analysis.h"
#include "report/csv.h"
#include "report/directory.h"
#include "report/json.h"
#include "report/plot.h"
#include "report/text.h"

using datafiles::DecoyFileName;

using datafiles::kTestRecordLength;
using datafiles::RawFileName;

namespace {

constexpr std::string_view kMarker = "\n=====\n";

std::vector<std::string_view> Parts(std::string_view bytes) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = bytes.find(kMarker);
    parts.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) return parts;
    bytes.remove_prefix(at + kMarker.size());
  }
}

// Only plain names are written, so that nothing lands outside the directory.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') return false;
  return true;
}

bool IsProbability(double p) { return std::isnan(p) || (p >= 0 && p <= 1); }

void CheckStats(const report::BinomialStats& s) {
  fuzz::Require(s.hits >= 0 && s.hits <= s.n, "hits beyond attempts");
  for (double p : {s.pExact, s.pMid, s.pMissing, s.pTwoSided, s.ciLow, s.ciHigh})
    fuzz::Require(IsProbability(p), "probability outside 0..1");
}

// The decoys per set or trial add up to the session's decoy tally.
void CheckDecoys(const report::SessionResult& session) {
  if (!session.data.decoy) return;
  const report::DecoyTally& tally = *session.data.decoy;
  std::int64_t n = 0, hits = 0;
  for (const report::DecoyTally::Step& step : tally.steps) {
    n += step.n;
    hits += step.hits;
  }
  fuzz::Require(n == tally.n && hits == tally.hits, "decoy steps do not add up to their tally");
  fuzz::Require(session.decoyTrials.size() == tally.steps.size(), "a decoy step without its point");
  // The plot's decoy trace: the origin and a point per step, when there are steps.
  for (const report::PlotTrace& trace : report::SessionPlot(session).traces) {
    if (trace.kind == report::TraceKind::kDecoy)
      fuzz::Require(trace.points.size() == tally.steps.size() + 1, "the decoy trace misses a step");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::WorkDirectory();
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  const std::vector<std::string_view> parts = Parts(fuzz::Bytes(data, size));
  fuzz::PutFile("VTRECORD.TBL", parts[0]);
  if (parts.size() > 1) fuzz::PutFile("VTSUBJCT.TBL", parts[1]);
  for (std::size_t k = 2; k < parts.size(); ++k) {
    const std::size_t record = (k - 2) / 3;
    if ((record + 1) * kTestRecordLength > parts[0].size()) break;
    const report::SessionData s =
        report::SessionFromRecord(parts[0].substr(record * kTestRecordLength, kTestRecordLength), 1);
    const std::size_t kind = (k - 2) % 3;
    const std::string name = kind == 0 ? s.file : kind == 1 ? RawFileName(s.file) : DecoyFileName(s.file);
    if (PlainName(name)) fuzz::PutFile(name, parts[k]);
  }

  report::ReadOptions options;
  options.allRaw = true;
  pc::TextResult<report::DirectoryData> read = report::ReadDataDirectory(dir, {}, options);
  fuzz::Require(read.ok(), "the table was not read");
  const report::Report result = report::Analyse(std::move(*read), {});
  for (const auto& session : result.sessions) {
    CheckStats(session.stats);
    fuzz::Require(IsProbability(session.pHolm), "Holm p outside 0..1");
    CheckDecoys(session);
  }
  for (const auto& subject : result.subjects) CheckStats(subject.stats);
  std::ostringstream out;
  out << report::ReportJson(result, {true, true, "2000-01-01T00:00:00Z"})
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  report::WriteSessionsCsv(result, out);
  report::WriteTrialsCsv(result, out);
  report::WriteRawCsv(result, out);
  report::WriteTextReport(result, out);
  return 0;
}
