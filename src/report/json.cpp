// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/json.h"

#include <cmath>
#include <functional>
#include <map>

namespace report {

namespace {

using nlohmann::json;

// Builds the report's JSON document with nlohmann::json and writes it out. Small helpers turn
// statistics, meta-analysis and journal facts into values; Session, Subject and Overall assemble
// them into entries, and ReportJson puts those into one tree. The Put helpers add members to the
// caller's object, the others return a value of their own. Number makes non-finite figures null in
// the tree itself, not just in the dumped text. WriteReportJson takes the small members from
// ReportJson and streams the large arrays entry by entry, merging both in key order.
json Number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json DateOrNull(const std::string& date) { return date.empty() ? json(nullptr) : json(date); }

// Every prior's Bayes factor by its name; the directional ones are null for
// baseline runs, which get two-sided figures only.
json BayesFactors(const BinomialStats& s, bool twoSidedOnly) {
  json factors = json::object();
  // Chance 0.2 gives 5 choices and 0.5 gives 2; lround absorbs the floating-point error of the
  // division. The factors are matched to the priors by position, so bf10 must follow the order of
  // StandardPriors.
  const auto priors = StandardPriors(static_cast<int>(std::lround(1 / s.chance)), std::nullopt);
  for (std::size_t k = 0; k < s.bf10.size(); ++k) {
    // The list was asked for without a replication prior, so a factor beyond its end is the
    // replication one. It counts as not directional and is kept for two-sided tests.
    const std::string name = k < priors.size() ? priors[k].name : "replication";
    const bool directional = k < priors.size() && priors[k].side != PriorSide::kBoth;
    factors[name] = twoSidedOnly && directional ? json(nullptr) : Number(s.bf10[k]);
  }
  return factors;
}

void PutStats(json& j, const BinomialStats& s) {
  j["n"] = s.n;
  j["hits"] = s.hits;
  j["chance"] = s.chance;
  j["expected"] = s.expected;
  j["hit_rate"] = Number(s.hitRate);
  // With no trials the whole interval is null, not a pair of nulls.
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
  j["bayes_factors"] = BayesFactors(s, false);
}

// Baseline runs: no one-sided figures.
void PutTwoSidedStats(json& j, const BinomialStats& s) {
  // The full set goes in first and the one-sided figures are then overwritten with null, so both
  // kinds of test carry the same keys. Setting the nulls before PutStats would lose them.
  PutStats(j, s);
  for (const char* key : {"p_exact", "p_mid", "p_missing"}) j[key] = nullptr;
  j["bayes_factors"] = BayesFactors(s, true);
}

void PutStatsOf(json& j, const BinomialStats& s, const std::string& test) {
  if (TwoSidedOnly(test)) {
    PutTwoSidedStats(j, s);
  } else {
    PutStats(j, s);
  }
}

// The figures as an object to hang under a key, where PutStatsOf lays them flat among the caller's
// own members.
json Stats(const BinomialStats& s, const std::string& test = "") {
  json j = json::object();
  PutStatsOf(j, s, test);
  return j;
}

void PutKinesis(json& j, const std::optional<KinesisResult>& k) {
  // Without a result none of these keys appear; readers must test for the key, not for null.
  if (!k) return;
  j["trials_done"] = k->trialsDone;
  j["trials_matched"] = k->trialsMatched;
  j["p_trials"] = Number(k->pTrials);
  j["high"] = Stats(k->high);
  j["low"] = Stats(k->low);
}

void PutDispersion(json& j, const std::optional<Dispersion>& d) {
  if (!d) return;
  // A braced list of pairs that each start with a string becomes a JSON object, not an array of
  // arrays.
  j["dispersion"] = {{"method", DispersionMethodName(d->method)},
                     {"value", d->value},
                     {"trials", d->trials},
                     {"p_wider", Number(d->pWider)},
                     {"p_narrower", Number(d->pNarrower)},
                     {"p_two_sided", Number(d->pTwoSided)}};
}

json Boundary(const std::optional<SimultaneousBoundary>& b) {
  // Unlike the kinesis and dispersion members, the key stays and holds null when there is no
  // boundary.
  if (!b) return nullptr;
  return {{"c", b->c}, {"crossing", b->crossing}, {"pointwise_crossing", b->pointwise}};
}

json Meta(const Report& report, const GroupFigures& f) {
  const MetaAnalysis& m = f.meta;
  json forest = json::array();
  // metaSessions holds positions in report.sessions, and the forest rows keep its order.
  for (const std::size_t i : f.metaSessions) {
    const SessionResult& r = report.sessions[i];
    const ForestRow row = ForestRowOf(r.stats.es, r.stats.n);
    forest.push_back({{"file", r.data.file},
                      {"session", r.data.session},
                      {"date", DateOrNull(r.data.date)},
                      {"n", r.stats.n},
                      {"es", Number(row.es)},
                      {"se", row.se},
                      {"ci95", json::array({Number(row.low), Number(row.high)})}});
  }
  return {{"estimator", "DerSimonian-Laird"},
          {"k", m.k},
          {"fixed", Number(m.fixed)},
          {"fixed_se", Number(m.fixedSe)},
          {"q", Number(m.q)},
          {"p_q", Number(m.pQ)},
          {"tau2", Number(m.tau2)},
          {"i2", Number(m.i2)},
          {"random", Number(m.random)},
          {"random_se", Number(m.randomSe)},
          {"random_ci95", json::array({Number(m.randomLow), Number(m.randomHigh)})},
          {"random_z", Number(m.randomZ)},
          {"p_random", Number(m.pRandom)},
          {"egger_intercept", Number(m.eggerIntercept)},
          {"egger_se", Number(m.eggerSe)},
          {"egger_t", Number(m.eggerT)},
          {"p_egger", Number(m.pEgger)},
          {"sessions", forest}};
}

json HistogramJson(const Histogram& h) {
  json expected = json::array();
  for (const double e : h.expected) expected.push_back(e);
  return {{"size", h.size},     {"counted", h.counted}, {"other_size", h.otherSize},
          {"counts", h.counts}, {"expected", expected}, {"chi_square", Number(h.chiSquare)},
          {"df", h.df},         {"p", Number(h.p)}};
}

void PutFigures(json& j, const Report& report, const GroupFigures& f, const std::string& test) {
  j["sessions_with_data"] = f.sessionsWithData;
  j["sessions_without_data"] = f.sessionsWithoutData;
  j["stouffer_z"] = Number(f.stoufferZ);
  // The combined z stays for a two-sided test; just its p is withheld.
  j["p_stouffer"] = TwoSidedOnly(test) ? json(nullptr) : Number(f.pStouffer);
  json stopped = json::array();
  for (const StoppedSession& s : f.stopped) {
    // s.session is a position in report.sessions, whereas the "session" written below is the
    // number or name in the session's own data.
    const SessionData& d = report.sessions[s.session].data;
    stopped.push_back({{"file", d.file}, {"session", d.session}, {"ended", s.ended}, {"detail", s.detail}});
  }
  j["stopped_early"] = stopped;
  j["without_stopped"] = Stats(f.withoutStopped, test);
  j["meta"] = Meta(report, f);
  // Both branches have to be json, since the conditional operator needs one common type for an
  // object and a null.
  j["power"] = f.power
                   ? json{{"rate", f.power->rate}, {"needed", f.power->needed}, {"achieved", Number(f.power->achieved)}}
                   : json(nullptr);
  j["histogram"] = HistogramJson(f.histogram);
  json curve = json::array();
  for (const RobustnessPoint& p : f.robustness)
    curve.push_back({{"sd", p.sd}, {"a", p.a}, {"b", p.b}, {"bf10", Number(p.bf10)}});
  j["robustness"] = {{"side", SideText(RobustnessSide(report, test))}, {"curve", curve}};
  j["decoy"] = f.decoy ? Stats(*f.decoy, test) : json(nullptr);
}

json Priors(const Report& report) {
  json priors = json::object();
  // Five choices match a chance of 1/5 and two a chance of 1/2. Here the replication option is
  // passed on, so this list can name the prior behind the "replication" factor.
  for (const auto& [unit, choices] : {std::pair{"cards", 5}, std::pair{"flips", 2}}) {
    json list = json::array();
    for (const BetaPrior& p : StandardPriors(choices, report.options.replication))
      list.push_back({{"name", p.name}, {"a", p.a}, {"b", p.b}, {"side", SideText(p.side)}});
    priors[unit] = list;
  }
  return priors;
}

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
  // The test decides which columns apply: card tests fill target and call, the others flip. The
  // unused ones are null, so the rows have the same keys throughout.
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
  // There are three cases. A closed session gives its figures; one journalled but not closed has
  // its planned length, a null "done" and "ended" as "open"; one not journalled and not closed has
  // null in all of these.
  json j = {{"journalled", f.journalled},
            {"source", f.journalled ? json(f.source) : none},
            {"planned", f.journalled ? json(f.planned) : none},
            {"done", f.closed ? json(f.done) : none},
            {"ended", f.closed       ? json(f.ended)
                      : f.journalled ? json("open")
                                     : none},
            {"detail", f.closed ? json(f.detail) : none}};
  // Only a study's sessions name one.
  if (!f.study.empty()) j["study"] = f.study;
  return j;
}

json Session(const SessionResult& r, const JsonOptions& options) {
  const SessionData& s = r.data;
  // "done" is counted from the analysed trials, whether or not the trial list itself is written;
  // the journal's own count is under "journal".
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
  // Adds its members beside the ones above, so a new key in either place must not repeat one of
  // the other: the later assignment would replace the earlier value.
  PutStatsOf(j, r.stats, s.test);
  j["p_holm"] = Number(r.pHolm);
  PutKinesis(j, r.kinesis);
  PutDispersion(j, r.dispersion);
  j["boundary"] = Boundary(r.boundary);
  j["decoy"] = r.decoy ? Stats(*r.decoy, s.test) : json(nullptr);
  j["warnings"] = r.warnings;
  j["journal"] = Journal(s.journal);
  // The two long lists are left out entirely unless asked for; no null or empty array stands in
  // for them.
  if (options.trials) j["trials"] = Trials(r);
  if (options.raw) j["raw"] = Raw(r);
  return j;
}

json Subject(const Report& report, const SubjectResult& g) {
  json files = json::array();
  // The group refers to its sessions by position in report.sessions, so that list must not be
  // reordered or filtered after the analysis.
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
            {"significant", g.significant},
            {"significant_holm", g.significantHolm},
            {"holm_family", g.holmFamily},
            {"p_all_sessions", Number(g.pAllSessions)},
            {"p_holm_groups", Number(g.pHolmGroups)}};
  PutStatsOf(j, g.stats, g.test);
  // The whole report goes along because the figures name sessions by position and the robustness
  // side is worked out from it.
  PutFigures(j, report, g.figures, g.test);
  PutKinesis(j, g.kinesis);
  PutDispersion(j, g.dispersion);
  return j;
}

json Overall(const Report& report, const OverallResult& o) {
  json j = {{"test", o.test},
            {"test_name", TestName(o.test)},
            {"unit", UnitName(o.test)},
            {"sessions", o.sessions},
            {"subjects", o.subjects}};
  // The same two helpers as in Subject, so both kinds of entry share the keys for pooled
  // statistics and group figures.
  PutStatsOf(j, o.stats, o.test);
  PutFigures(j, report, o.figures, o.test);
  return j;
}

json Filters(const Selection& selection) {
  // A filter that was not set is null, which keeps it apart from one set to an empty text.
  auto optional = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return {{"subject", optional(selection.subject)},
          {"tests", selection.tests.empty() ? kAllTests : selection.tests},
          {"from", optional(selection.from)},
          {"to", optional(selection.to)}};
}

}  // namespace

// Builds the whole tree in memory. The sessions, subjects and overall keys exist only when the
// options ask for them, and WriteReportJson relies on that to get the document without them.
json ReportJson(const Report& report, const JsonOptions& options) {
  json doc;
  doc["generator"] = {{"name", "vspreport"},
                      {"version", ReportVersion()},
                      {"directory", report.dataPath},
                      {"created", options.created},
                      {"small_prior", kSmallPriorText},
                      {"stouffer", "sessions weighted alike: sum of z over the square root of their number"},
                      {"holm",
                       "within a subject and test over all its sessions in the directory; across the "
                       "directory's subject and test groups over their pooled p"},
                      {"random_effects", "DerSimonian-Laird"},
                      {"boundary",
                       "exact first passage of the binomial walk at each set or trial over the planned "
                       "length, crossing probability 0.05 under chance"}};
  doc["priors"] = Priors(report);
  doc["group_family"] = report.groupFamily;
  doc["filters"] = Filters(report.selection);
  if (options.sessions) {
    // Made an array before the loop, so a report without sessions holds an empty list; otherwise
    // the key would be missing.
    doc["sessions"] = json::array();
    for (const SessionResult& r : report.sessions) doc["sessions"].push_back(Session(r, options));
  }
  if (options.groups) {
    doc["subjects"] = json::array();
    for (const SubjectResult& g : report.subjects) doc["subjects"].push_back(Subject(report, g));
    doc["overall"] = json::array();
    for (const OverallResult& o : report.overall) doc["overall"].push_back(Overall(report, o));
  }
  // Not tied to options.groups, so this member also reaches the document that WriteReportJson
  // starts from.
  doc["left_out_groups"] = json::array();
  for (const LeftOutGroup& g : report.leftOutGroups)
    doc["left_out_groups"].push_back({{"code", g.code},
                                      {"name", g.name},
                                      {"test", g.test},
                                      {"test_name", TestName(g.test)},
                                      {"sessions", g.sessions}});
  doc["warnings"] = report.warnings;
  return doc;
}

// The index is a position in report.sessions and is not checked; it must be below that list's
// size. Only the trials and raw options have an effect here.
json SessionJson(const Report& report, std::size_t index, const JsonOptions& options) {
  return Session(report.sessions[index], options);
}

// The index is unchecked, as in SessionJson, but counts in report.subjects.
json SubjectJson(const Report& report, std::size_t index) { return Subject(report, report.subjects[index]); }

json OverallJson(const Report& report, std::size_t index) { return Overall(report, report.overall[index]); }

namespace {

// One tab per level, with non-ASCII text kept as UTF-8. The replace handler turns invalid bytes
// into U+FFFD; the library's default would throw on them, possibly halfway through the output.
std::string Dumped(const json& value) { return value.dump(1, '\t', false, json::error_handler_t::replace); }

// A value dumped on its own, its lines moved in by depth tabs as they are
// within the document (strings hold no line break: they are escaped).
void WriteNested(const json& value, int depth, std::ostream& out) {
  // The first line gets no indent, since the caller has already placed it behind a key or its own
  // tabs. At depth 2 a closing brace dumped at column 0 lands behind two tabs.
  const std::string text = Dumped(value);
  const std::string indent(depth, '\t');
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.write(text.data() + start, static_cast<std::streamsize>(end + 1 - start));
    out << indent;
    start = end + 1;
  }
  // The last line has no line break after it. For a plain number or string this is the whole text.
  out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

// An array of the document, its items made one at a time.
void WriteArray(std::size_t count, const std::function<json(std::size_t)>& item, std::ostream& out) {
  // dump writes an empty array as a bare pair of brackets, so this keeps the layout the same.
  if (count == 0) {
    out << "[]";
    return;
  }
  out << "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    out << (i == 0 ? "\t\t" : ",\n\t\t");
    // The item is built, written and released before the next one, so only one entry's tree is
    // held at a time.
    WriteNested(item(i), 2, out);
  }
  out << "\n\t]";
}

}  // namespace

void WriteReportJson(const Report& report, const JsonOptions& options, std::ostream& out) {
  // A copy with both large parts switched off gives the rest of the document; the three arrays are
  // merged back in below.
  JsonOptions small = options;
  small.sessions = false;
  small.groups = false;
  const json doc = ReportJson(report, small);
  // The arrays written item by item, by name as dump orders the members.
  const std::map<std::string, std::function<void()>> arrays = {
      {"overall",
       [&] {
         WriteArray(
             report.overall.size(), [&](std::size_t i) { return Overall(report, report.overall[i]); }, out);
       }},
      {"sessions",
       [&] {
         // The caller's options are passed here, not the reduced copy, so the trials and raw
         // settings still apply to each session.
         WriteArray(
             report.sessions.size(), [&](std::size_t i) { return SessionJson(report, i, options); }, out);
       }},
      {"subjects",
       [&] {
         WriteArray(
             report.subjects.size(), [&](std::size_t i) { return Subject(report, report.subjects[i]); }, out);
       }},
  };
  // Serves as the separator: the opening brace before the first member, then a comma before each
  // later one, whichever of the two sources it comes from.
  const char* first = "{\n\t";
  const auto member = [&](const std::string& key) {
    out << first << Dumped(key) << ": ";
    first = ",\n\t";
  };
  // Merges two sorted sequences, as the json object and the map both order their keys by name.
  // "overall" is written just before "priors", and "sessions" and "subjects" just before
  // "warnings".
  auto next = arrays.begin();
  for (const auto& [key, value] : doc.items()) {
    // An array name must not also be a key of doc, or the member would be written twice.
    for (; next != arrays.end() && next->first < key; ++next) {
      member(next->first);
      next->second();
    }
    member(key);
    // Depth 1, because the value's lines lie one level inside the document's braces.
    WriteNested(value, 1, out);
  }
  // Arrays whose names sort after the last key of doc. With "warnings" as that key nothing is left
  // by now, but a later-sorting name would be lost without this loop.
  for (; next != arrays.end(); ++next) {
    member(next->first);
    next->second();
  }
  out << "\n}\n";
}

}  // namespace report
