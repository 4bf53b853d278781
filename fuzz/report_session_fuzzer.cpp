// SPDX-License-Identifier: GPL-3.0-or-later
// One session read from memory: the input's first 202 bytes are its test
// record, the rest up to the marker "\n=====\n" its trial data file, what
// follows its raw-data file. Reading and analysing finish for any bytes,
// and the numbers stay within their ranges.
#include <cmath>

#include "fuzzsupport.h"
#include "report/analysis.h"
#include "report/json.h"

using datafiles::kTestRecordLength;

namespace {

bool IsProbability(double p) { return std::isnan(p) || (p >= 0 && p <= 1); }

void CheckStats(const report::BinomialStats& s) {
  fuzz::Require(s.hits >= 0 && s.hits <= s.n, "hits beyond attempts");
  for (double p : {s.pExact, s.pMid, s.pMissing, s.pTwoSided, s.ciLow, s.ciHigh})
    fuzz::Require(IsProbability(p), "probability outside 0..1");
  if (s.n > 0) fuzz::Require(s.ciLow <= s.hitRate && s.hitRate <= s.ciHigh, "hit rate outside its interval");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::Bytes(data, size);
  const std::string_view record = bytes.substr(0, kTestRecordLength);
  bytes.remove_prefix(record.size());
  const std::size_t marker = bytes.find("\n=====\n");
  report::SessionData session = report::SessionFromRecord(record, 1);
  report::ReadTrialText(bytes.substr(0, marker), session);
  if (marker != std::string_view::npos) report::ReadRawText(bytes.substr(marker + 7), session);
  report::BinomialCache cache;
  const report::SessionResult r = report::AnalyseSession(std::move(session), cache);
  CheckStats(r.stats);
  if (r.kinesis) {
    CheckStats(r.kinesis->high);
    CheckStats(r.kinesis->low);
    fuzz::Require(r.kinesis->trialsMatched <= r.kinesis->trialsDone, "more trials matched than done");
  }
  double running = 0;
  for (const report::TrialPoint& t : r.trials) {
    running += t.deviation;
    fuzz::Require(t.hits >= 0 && t.hits <= t.flips, "a trial's hits beyond its flips");
    fuzz::Require(std::abs(t.running - running) <= 1e-6 * (1 + std::abs(running)), "running total drifts");
  }
  report::Report one;
  one.sessions.push_back(r);
  (void)report::ReportJson(one, {true, true, ""}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
