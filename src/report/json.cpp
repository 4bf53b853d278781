#include "report/json.h"

#include <cmath>
#include <ctime>

#ifndef VESP_VERSION
#define VESP_VERSION "unknown"
#endif

namespace report {

namespace {

using nlohmann::json;

json Number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json DateOrNull(const std::string& date) { return date.empty() ? json(nullptr) : json(date); }

void PutStats(json& j, const BinomialStats& s) {
  j["n"] = s.n;
  j["hits"] = s.hits;
  j["chance"] = s.chance;
  j["expected"] = s.expected;
  j["hit_rate"] = Number(s.hitRate);
  j["ci95"] = s.n > 0 ? json::array({s.ciLow, s.ciHigh}) : json(nullptr);
  j["p_exact"] = Number(s.pExact);
  j["p_mid"] = Number(s.pMid);
  j["p_missing"] = Number(s.pMissing);
  j["p_two_sided"] = Number(s.pTwoSided);
  j["z"] = Number(s.z);
  j["z_corrected"] = Number(s.zCorrected);
  j["es"] = Number(s.es);
  j["pi"] = Number(s.pi);
  j["bf10_uniform"] = Number(s.bf10Uniform);
  j["bf10_small"] = Number(s.bf10Small);
}

json Stats(const BinomialStats& s) {
  json j = json::object();
  PutStats(j, s);
  return j;
}

void PutKinesis(json& j, const std::optional<KinesisResult>& k) {
  if (!k) return;
  j["trials_done"] = k->trialsDone;
  j["trials_matched"] = k->trialsMatched;
  j["p_trials"] = Number(k->pTrials);
  j["high"] = Stats(k->high);
  j["low"] = Stats(k->low);
}

void PutChiSquare(json& j, const std::optional<ChiSquare>& c) {
  if (!c) return;
  j["chi_square"] = {{"value", c->value}, {"df", c->df}, {"p", Number(c->p)}, {"p_lower", Number(c->pLower)}};
}

json Decoy(const std::optional<BinomialStats>& decoy) { return decoy ? Stats(*decoy) : json(nullptr); }

json Trials(const SessionResult& r) {
  json list = json::array();
  for (const TrialPoint& t : r.trials) {
    list.push_back({{"trial", t.trial},
                    {"target", t.target == 1    ? json("HIGH")
                               : t.target == -1 ? json("LOW")
                                                : json(nullptr)},
                    {"deviation", t.deviation},
                    {"running", t.running},
                    {"flips", t.flips},
                    {"hits", t.hits}});
  }
  return list;
}

json Raw(const SessionResult& r) {
  json list = json::array();
  const bool cards = IsCardTest(r.data.test);
  for (const RawLine& raw : r.data.raw) {
    list.push_back({{"trial", raw.trial},
                    {"number", raw.number},
                    {"target", cards ? json(raw.target) : json(nullptr)},
                    {"call", cards ? json(raw.call) : json(nullptr)},
                    {"flip", cards ? json(nullptr) : json(raw.flip)},
                    {"so_far", raw.soFar}});
  }
  return list;
}

// The journal's word on a session; null figures where it has none.
json Journal(const JournalFacts& f) {
  const json none = nullptr;
  return {{"journalled", f.journalled},
          {"source", f.journalled ? json(f.source) : none},
          {"planned", f.journalled ? json(f.planned) : none},
          {"done", f.closed ? json(f.done) : none},
          {"ended", f.closed       ? json(f.ended)
                    : f.journalled ? json("open")
                                   : none},
          {"detail", f.closed ? json(f.detail) : none}};
}

json Session(const SessionResult& r, const JsonOptions& options) {
  const SessionData& s = r.data;
  json j = {{"file", s.file},
            {"record", s.record},
            {"test", s.test},
            {"test_name", TestName(s.test)},
            {"unit", UnitName(s.test)},
            {"subject", s.subject},
            {"code", s.code},
            {"session", s.session},
            {"date", DateOrNull(s.date)},
            {"time", s.time},
            {"planned", s.planned},
            {"done", r.trials.size()},
            {"correct_calls", s.correctCalls},
            {"notes", {{"begin", s.beginNotes}, {"closing", s.closingNotes}}}};
  PutStats(j, r.stats);
  j["p_holm"] = Number(r.pHolm);
  PutKinesis(j, r.kinesis);
  PutChiSquare(j, r.chiSquare);
  j["decoy"] = Decoy(r.decoy);
  j["warnings"] = r.warnings;
  j["journal"] = Journal(s.journal);
  if (options.trials) j["trials"] = Trials(r);
  if (options.raw) j["raw"] = Raw(r);
  return j;
}

json Subject(const Report& report, const SubjectResult& g) {
  json files = json::array();
  for (std::size_t i : g.sessions) files.push_back(report.sessions[i].data.file);
  json j = {{"code", g.code},
            {"name", g.name},
            {"test", g.test},
            {"test_name", TestName(g.test)},
            {"unit", UnitName(g.test)},
            {"sessions", g.sessions.size()},
            {"left_out", g.leftOut},
            {"first_date", DateOrNull(g.firstDate)},
            {"last_date", DateOrNull(g.lastDate)},
            {"files", files},
            {"stouffer_z", Number(g.stoufferZ)},
            {"p_stouffer", Number(g.pStouffer)},
            {"significant", g.significant},
            {"significant_holm", g.significantHolm}};
  PutStats(j, g.stats);
  PutKinesis(j, g.kinesis);
  PutChiSquare(j, g.chiSquare);
  j["decoy"] = Decoy(g.decoy);
  return j;
}

json Overall(const OverallResult& o) {
  json j = {{"test", o.test},
            {"test_name", TestName(o.test)},
            {"unit", UnitName(o.test)},
            {"sessions", o.sessions},
            {"subjects", o.subjects},
            {"stouffer_z", Number(o.stoufferZ)},
            {"p_stouffer", Number(o.pStouffer)}};
  PutStats(j, o.stats);
  j["decoy"] = Decoy(o.decoy);
  return j;
}

json Filters(const Selection& selection) {
  auto optional = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return {{"subject", optional(selection.subject)},
          {"tests", selection.tests.empty() ? kAllTests : selection.tests},
          {"from", optional(selection.from)},
          {"to", optional(selection.to)}};
}

}  // namespace

json ReportJson(const Report& report, const JsonOptions& options) {
  json doc;
  doc["generator"] = {{"name", "vspreport"},
                      {"version", VESP_VERSION},
                      {"directory", report.dataPath},
                      {"created", options.created},
                      {"small_prior", kSmallPriorText}};
  doc["filters"] = Filters(report.selection);
  if (options.sessions) {
    doc["sessions"] = json::array();
    for (const SessionResult& r : report.sessions) doc["sessions"].push_back(Session(r, options));
  }
  doc["subjects"] = json::array();
  for (const SubjectResult& g : report.subjects) doc["subjects"].push_back(Subject(report, g));
  doc["overall"] = json::array();
  for (const OverallResult& o : report.overall) doc["overall"].push_back(Overall(o));
  doc["warnings"] = report.warnings;
  return doc;
}

json SessionJson(const Report& report, std::size_t index, const JsonOptions& options) {
  return Session(report.sessions[index], options);
}

std::string UtcTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace report
