// SPDX-License-Identifier: GPL-3.0-or-later
// vspreport --study: the confirmatory report of one sealed study, built as
// one JSON document (the schema's studyReport) that the text, CSV and HTML
// outputs are written from.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "confirm/confirm.h"
#include "crypto/crypto.h"
#include "platform/host.h"
#include "report/csv.h"
#include "report/directory.h"
#include "report/html_style.h"
#include "report/html_text.h"
#include "report/json.h"
#include "report/outfile.h"

#ifndef VESP_VERSION
// The build may define the version itself; this fallback keeps the report's generator block and
// the HTML footer filled when it does not.
#define VESP_VERSION "unknown"
#endif

namespace confirm {

namespace {

namespace fs = std::filesystem;
using journal::Json;

// These words are part of the output and are also compared: WriteText skips the sessions whose
// role reads "admitted", so a changed spelling here must be changed there too.
const char* RoleName(study::Role role) {
  switch (role) {
    case study::Role::kAdmitted: return "admitted";
    case study::Role::kExcluded: return "excluded";
    case study::Role::kOutside: return "outside";
    case study::Role::kRunning: return "running";
  }
  return "outside";
}

// Writes the plan as the reports show it. Members that belong to one rule are present only under
// that rule, so a reader has to look at "rule" before asking for alpha, p1 or the priors;
// StatisticText does so.
Json ProtocolJson(const study::Protocol& p) {
  Json j = {{"id", p.id},
            {"title", p.title},
            {"hypothesis", p.hypothesis},
            {"test", p.test},
            {"direction", study::DirectionName(p.direction)},
            {"subjects", p.subjects.empty() ? Json("any") : Json(p.subjects)},
            {"source", p.source},
            {"classicGenerator", p.OnClassicGenerator()},
            {"trialsPerSession", p.trialsPerSession},
            {"flipsPerTrial", p.test == "KN" ? Json(p.flipsPerTrial) : Json()},
            {"rule", study::RuleName(p.rule)},
            {"looks", p.looks},
            {"maxSessions", p.maxSessions},
            {"excludedEndings", p.excludedEndings}};
  // The sequential Bayes rule is decided on bfUpper and bfLower and has no alpha, so the member is
  // left out instead of written as null.
  if (p.rule != study::Rule::kSequentialBayes) j["alpha"] = p.alpha;
  if (p.rule == study::Rule::kSprt) {
    j["p1"] = p.p1;
    j["beta"] = p.beta;
  }
  if (p.rule == study::Rule::kSequentialBayes) {
    j["priors"] = p.priors;
    j["bfUpper"] = p.bfUpper;
    j["bfLower"] = p.bfLower;
    // The earlier counts are shown only when there were trials, as hits over trials: 30 hits of
    // 100 become "30/100".
    if (p.replicationTrials > 0)
      j["replication"] = std::to_string(p.replicationHits) + "/" + std::to_string(p.replicationTrials);
  }
  return j;
}

// The identity of a session comes from its journal opening, so a session whose files are gone can
// still be listed. Its date is known only from the files and is null when data is null; the CSV
// and HTML writers test for that before they print it.
Json SessionJson(const report::SessionData* data, const journal::Opening& o, const std::string& role,
                 const std::string& why) {
  return {{"record", o.record},
          {"file", o.trialFile},
          {"subject", o.subjectCode},
          {"date", data ? Json(data->date) : Json()},
          {"role", role},
          {"why", why}};
}

// The study's document, and the counts of the directory's sessions it was
// made from once the study is final (none before). Its implicit members
// hold a JSON value, whose noexcept moves clang-tidy takes for throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Built {
  Json doc;
  // Keyed by record number. While it is empty, WriteCsv leaves the count columns blank, which
  // keeps the running totals of an open study out of the table.
  std::map<std::int32_t, Counts> counts;
};

// The negative control: the same rule's statistic on the decoys, null
// without decoys.
Json DecoyAnalysis(const study::Protocol& p, const Counts& counts, bool lastLook) {
  // Zero decoy sessions means that none were recorded, which is not the same as decoys with no
  // hits. The decision that ApplyRule reaches on the decoys is dropped and just its figures are
  // kept, since a control does not end a study.
  if (counts.decoySessions == 0) return Json();
  return {{"figures", ApplyRule(p, DecoyCounts(counts), lastLook).figures}};
}

// Sums the given records and applies the rule to the total, so the primary and the sensitivity
// analysis differ in nothing but their list of records. The decoys of the same records go through
// the same rule.
Json Analysis(const study::Protocol& p, const std::map<std::int32_t, Counts>& counts,
              const std::vector<std::int32_t>& records, bool lastLook) {
  const Counts sum = Sum(counts, records);
  const RuleResult r = ApplyRule(p, sum, lastLook);
  return {{"records", records},
          {"decision", study::DecisionName(r.decision)},
          {"figures", r.figures},
          {"decoy", DecoyAnalysis(p, sum, lastLook)}};
}

// The directory is read once: its sessions for the lists, their counts for
// the analyses.
Built BuildDocument(const std::string& dataPath, const study::State& s) {
  const study::Protocol& p = s.protocol;
  // A table that cannot be read gives a report of no sessions.
  const report::DirectoryData data =
      report::ReadDataDirectory(dataPath, report::Selection{}, report::ReadOptions{}).value_or({});
  // The map points into data.sessions, so data must stay alive and unchanged while the document is
  // built. It is const, and CountSessions further down receives a copy, not the original.
  std::map<std::int32_t, const report::SessionData*> byRecord;
  for (const report::SessionData& d : data.sessions) byRecord[d.record] = &d;
  auto dataOf = [&](std::int32_t record) -> const report::SessionData* {
    const auto it = byRecord.find(record);
    return it == byRecord.end() ? nullptr : it->second;
  };
  // Any standing other than open counts as final. This one flag decides whether the session files
  // are counted and analysed at all.
  const bool final = s.standing != study::Standing::kOpen;
  // The hash is computed afresh from the stored text and compared with the one recorded at
  // sealing, so a later change to the text shows up as a mismatch and, below, as a warning.
  const std::string textSha = crypto::Sha256Hex(s.seal.protocol);
  Json doc = {{"generator",
               {{"name", "vspreport"},
                {"version", VESP_VERSION},
                {"directory", dataPath},
                {"created", pc::host::UtcTimestamp()}}},
              {"study", ProtocolJson(p)},
              {"protocol",
               {{"sealedSha256", s.seal.protocolSha256},
                {"textSha256", textSha},
                {"matches", textSha == s.seal.protocolSha256},
                {"sealed", s.seal.time},
                {"text", s.seal.protocol}}},
              {"standing", study::StandingName(s.standing)},
              {"final", final},
              {"progress", StatusJson(s)}};
  // The looks are copied as the study's state holds them, with the figures recorded at the time.
  // They are not worked out again from the files, which is what makes the comparison with the
  // primary analysis below meaningful.
  Json looks = Json::array();
  for (const study::Look& l : s.looks)
    looks.push_back({{"look", l.number},
                     {"planned", l.planned},
                     {"records", l.records},
                     {"decision", study::DecisionName(l.decision)},
                     {"figures", l.figures},
                     {"time", l.time}});
  doc["looks"] = looks;
  Json sessions = Json::array();
  for (const study::StudySession& ss : s.sessions)
    sessions.push_back(SessionJson(dataOf(ss.session.opening.record), ss.session.opening, RoleName(ss.role), ss.why));
  doc["sessions"] = sessions;
  // Both analyses start as null so that the keys exist in the document of an open study too.
  doc["primary"] = Json();
  doc["sensitivity"] = Json();
  Json warnings = Json::array();
  if (!doc["protocol"]["matches"].get<bool>())
    warnings.push_back("the sealed protocol's text no longer matches its sealed hash");
  if (p.OnClassicGenerator())
    warnings.push_back("run on the clock-seeded classic generator, no source for a confirmatory claim");
  std::map<std::int32_t, Counts> counts;
  // Counting waits for the final standing; before that, the figures of an open study come from its
  // recorded looks alone.
  if (final) counts = CountSessions(data);
  if (final && !s.looks.empty()) {
    const study::Look& last = s.looks.back();
    // The analysis covers exactly the records of the last look, counted again from the files.
    // Passing true for the last look means that a sequential rule which reached no bound reads as
    // complete, not as one to be continued.
    doc["primary"] = Analysis(p, counts, last.records, true);
    const Json& primary = doc["primary"]["figures"];
    // Trials and hits are compared with those stored at the look. If a look recorded 300 trials
    // and a session file of 100 has since gone, the new count is 200 and the warning appears. The
    // number of sessions would not reveal this, because Sum counts a session without files as
    // well.
    if (Member(primary, "n") != Member(last.figures, "n") || Member(primary, "hits") != Member(last.figures, "hits"))
      warnings.push_back("the sessions' files now give other counts than the last look was taken on");
    // The sensitivity analysis repeats the rule without the sessions whose closing entry says they
    // were stopped. A session with no closing entry, or one that is not found in the list, is
    // kept: it takes a recorded stop to drop it.
    std::vector<std::int32_t> kept;
    for (std::int32_t record : last.records) {
      const auto it = std::find_if(s.sessions.begin(), s.sessions.end(),
                                   [&](const study::StudySession& ss) { return ss.session.opening.record == record; });
      const bool stopped =
          it != s.sessions.end() && it->session.closing && it->session.closing->ended == journal::Ending::kStopped;
      if (!stopped) kept.push_back(record);
    }
    doc["sensitivity"] = Analysis(p, counts, kept, true);
    doc["sensitivity"]["without"] = "sessions stopped early";
  }
  // The study's test and subjects run outside it: listed, never pooled.
  Json exploratory = Json::array();
  for (const report::SessionData& d : data.sessions) {
    // Sessions of this study are already in the list above, so they are passed over here. An empty
    // subject list admits any code; otherwise the session's code is put in upper case before the
    // search, so "ab1" matches a listed "AB1".
    if (d.test != p.test || d.journal.study == s.id) continue;
    if (!p.subjects.empty() &&
        std::find(p.subjects.begin(), p.subjects.end(), report::Upper(d.code)) == p.subjects.end())
      continue;
    exploratory.push_back({{"record", d.record},
                           {"file", d.file},
                           {"subject", d.code},
                           {"date", d.date},
                           {"study", d.journal.study.empty() ? Json() : Json(d.journal.study)}});
  }
  doc["exploratory"] = exploratory;
  doc["warnings"] = warnings;
  return {std::move(doc), std::move(counts)};
}

// A figure as the report writes it; a missing one as the report's dash.
std::string Fig(const Json& v, report::Figure figure) {
  return report::FormatFigure(v.is_number() ? v.get<double>() : std::nan(""), figure);
}
// These three fix the format for each kind of figure, so that a p value or a Bayes factor is
// written alike in the looks, the analyses and the decoys.
std::string Num(const Json& v) { return Fig(v, report::Figure::kDecimal); }
std::string Prob(const Json& v) { return Fig(v, report::Figure::kProbability); }
std::string Bf(const Json& v) { return Fig(v, report::Figure::kBayesFactor); }

// The rule's statistic as one line of text.
std::string StatisticText(const Json& study, const Json& f) {
  // The design comes from the study block and the results from the figures, which may be those of
  // a look, an analysis, its decoys or the pooled sites. Whatever is neither "fixed" nor "sprt" is
  // written as Bayes factors, so a new rule needs its own branch before that point.
  const std::string rule = study["rule"];
  if (rule == "fixed")
    return "exact " + study["direction"].get<std::string>() + " p = " + Prob(Member(f, "p")) + " (alpha " +
           Num(study["alpha"]) + (Member(f, "significant") == true ? ", significant)" : ", not significant)");
  if (rule == "sprt")
    return "log likelihood ratio " + Num(Member(f, "logLikelihoodRatio")) +
           " (bounds log B = " + Num(Member(f, "logLower")) + ", log A = " + Num(Member(f, "logUpper")) + ")";
  std::string text = "BF10";
  // Member returns a reference into the figures, or to its static null, so the range stays valid
  // through the loop. If the factors are missing the loop runs zero times and the bounds are still
  // written.
  for (const auto& [name, bf] : Member(f, "bayesFactors").items()) text += " " + name + " = " + Bf(bf) + ";";
  return text + " bounds " + Num(Member(f, "bfLower")) + " and " + Num(Member(f, "bfUpper"));
}

// Relies on the members that CommonFigures writes. A missing number passes through Fig and becomes
// a dash, so incomplete figures still give a full sentence.
std::string CountsText(const Json& f, const std::string& test) {
  return Fig(Member(f, "hits"), report::Figure::kCount) + " hits of " + Fig(Member(f, "n"), report::Figure::kCount) +
         (test == "KN" ? " flips" : " cards") + " in " + Fig(Member(f, "sessions"), report::Figure::kCount) +
         (Member(f, "sessions") == 1 ? " session" : " sessions") + " (rate " + Num(Member(f, "hitRate")) + ", chance " +
         Num(Member(f, "chance")) + ")";
}

// The decoys of an analysis: their counts and the rule's statistic on them.
std::string DecoyText(const Json& analysis, const Json& study, const std::string& separator) {
  // The separator lets one function serve both layouts: the text report passes a line break with
  // its indent, the HTML page a bare line break that HtmlLines later turns into a tag.
  const Json& decoy = Member(analysis, "decoy");
  if (decoy.is_null()) return "decoys: none recorded";
  return "decoys: " + CountsText(Member(decoy, "figures"), study["test"]) + separator + "decoys' " +
         StatisticText(study, Member(decoy, "figures"));
}

// Prints from the document alone and reads no files, so it shows the same content as the JSON
// output. It writes the report of a single study and also the section of each site in
// WriteSitesText.
void WriteText(const Json& doc, std::ostream& out) {
  const Json& st = doc["study"];
  const std::string test = st["test"];
  out << "Study " << st["id"].get<std::string>() << ": " << st["title"].get<std::string>() << "\n";
  out << "Hypothesis: " << st["hypothesis"].get<std::string>() << "\n";
  // The looks are an array and are printed in their JSON form, for example [10,20,40].
  out << "Design: " << study::TestTitle(test) << ", " << st["direction"].get<std::string>() << ", source "
      << st["source"].get<std::string>() << ", " << st["trialsPerSession"].get<int>() << " " << study::TrialUnit(test)
      << " per session;\n        rule " << st["rule"].get<std::string>() << ", looks at " << st["looks"].dump()
      << ", at most " << st["maxSessions"].get<int>() << " sessions\n";
  const Json& pr = doc["protocol"];
  out << "Protocol: sha256 " << pr["sealedSha256"].get<std::string>() << "\n          sealed "
      << pr["sealed"].get<std::string>()
      << (pr["matches"].get<bool>() ? " (its text matches)" : " (ITS TEXT NO LONGER MATCHES)") << "\n";
  for (const auto& w : doc["warnings"]) out << "WARNING: " << w.get<std::string>() << "\n";
  out << "Standing: " << doc["standing"].get<std::string>() << (doc["final"].get<bool>() ? "" : " (not final)") << "\n";
  // The progress members are streamed as JSON values, which prints numbers plainly but would put
  // quotes around strings. The document is const here, so a key must exist before it is read with
  // brackets.
  const Json& pg = doc["progress"];
  out << "Sessions: " << pg["started"] << " started under the plan, " << pg["admitted"] << " admitted, "
      << pg["excluded"] << " excluded, " << pg["outsidePlan"] << " outside the plan, " << pg["running"] << " running\n";
  out << "\nLooks\n";
  if (doc["looks"].empty()) out << "  none taken yet\n";
  for (const auto& l : doc["looks"]) {
    out << "  look " << l["look"] << " at " << l["planned"] << " sessions (" << l["time"].get<std::string>()
        << "): " << l["decision"].get<std::string>() << "\n    " << CountsText(Member(l, "figures"), test) << "\n    "
        << StatisticText(st, Member(l, "figures")) << "\n";
  }
  // A null next look means there is none to announce. The key itself has to be present, since it
  // is read from a const value.
  if (!pg["nextLook"].is_null())
    out << "  next: look " << pg["nextLook"]["look"] << " at " << pg["nextLook"]["planned"] << " admitted sessions\n";
  if (!doc["final"].get<bool>()) {
    out << "\nThe study is not final: its figures are shown only at its planned looks.\n";
  } else {
    // The same layout serves both parts; they differ in the heading and in the records that were
    // summed.
    for (const char* part : {"primary", "sensitivity"}) {
      const Json& a = doc[part];
      out << "\n"
          << (std::string(part) == "primary" ? "Primary analysis (the sessions of the last look)"
                                             : "Sensitivity analysis (without the sessions stopped early)")
          << "\n  " << CountsText(Member(a, "figures"), test) << "\n  " << StatisticText(st, Member(a, "figures"))
          << "\n  decision: " << a["decision"].get<std::string>() << "\n  " << DecoyText(a, st, "\n  ") << "\n";
    }
  }
  out << "\nSessions excluded or outside the plan\n";
  // The list is filtered while it is printed, so its being empty cannot tell whether a line was
  // written; this flag does.
  bool any = false;
  for (const auto& s : doc["sessions"]) {
    if (s["role"] == "admitted") continue;
    any = true;
    out << "  " << s["file"].get<std::string>() << " (" << s["subject"].get<std::string>()
        << "): " << s["role"].get<std::string>() << (s["why"].get<std::string>().empty() ? "" : ", ")
        << s["why"].get<std::string>() << "\n";
  }
  if (!any) out << "  none\n";
  out << "\nExploratory sessions (the study's test and subjects, not run under it; never pooled)\n";
  if (doc["exploratory"].empty()) out << "  none\n";
  // These entries were built from session files, so their date is a string and needs no test for
  // null.
  for (const auto& e : doc["exploratory"])
    out << "  " << e["file"].get<std::string>() << " (" << e["subject"].get<std::string>() << ", "
        << e["date"].get<std::string>() << ")\n";
}

// study.csv: one row per session of the study or exploratory; counts only
// once the study is final.
void WriteCsv(const Built& built, std::ostream& out) {
  // The order of these columns must match the order in which the row function below writes its
  // fields. Rows end in a carriage return and a line feed.
  out << "study,record,file,subject,date,role,why,source_classic,n,hits,decoy_n,decoy_hits\r\n";
  const Json& doc = built.doc;
  const std::map<std::int32_t, Counts>& counts = built.counts;
  const std::string id = doc["study"]["id"];
  const std::string classic = doc["study"]["classicGenerator"].get<bool>() ? "yes" : "no";
  // One function writes both kinds of row, because the study's sessions and the exploratory ones
  // share the members record, file, subject and date. Role and reason are passed in, as
  // exploratory entries have neither.
  auto row = [&](const Json& s, const std::string& role, const std::string& why) {
    const std::int32_t record = s["record"];
    // A record without counts leaves its fields empty instead of 0, so that "not counted" cannot
    // be mistaken for "no hits". The decoy fields are blank in the same way when the session has
    // no decoys.
    const auto it = counts.find(record);
    const bool decoys = it != counts.end() && it->second.decoySessions > 0;
    out << report::CsvField(id) << ',' << record << ',' << report::CsvField(s["file"].get<std::string>()) << ','
        << report::CsvField(s["subject"].get<std::string>()) << ','
        << report::CsvField(s["date"].is_string() ? s["date"].get<std::string>() : "") << ',' << role << ','
        << report::CsvField(why) << ',' << classic << ',' << (it != counts.end() ? std::to_string(it->second.n) : "")
        << ',' << (it != counts.end() ? std::to_string(it->second.hits) : "") << ','
        << (decoys ? std::to_string(it->second.decoyN) : "") << ','
        << (decoys ? std::to_string(it->second.decoyHits) : "") << "\r\n";
  };
  for (const auto& s : doc["sessions"]) row(s, s["role"], s["why"]);
  for (const auto& e : doc["exploratory"]) row(e, "exploratory", "");
}

// A string is taken without its JSON quotes; any other value is escaped in its dumped form, so
// numbers and the array of looks can go through the same call.
std::string Escape(const Json& v) { return report::EscapeMarkup(v.is_string() ? v.get<std::string>() : v.dump()); }

// Escaped text with its line breaks as <br>.
std::string HtmlLines(std::string text) {
  // To be applied after the escaping, or the inserted tags would themselves be escaped. The search
  // goes on from the place just replaced, which holds no line break any more, so the loop ends.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "<br>");
  return text;
}

// Writes a whole page that links report.css by a relative name. The callers therefore put the
// style sheet into the same directory as the page.
void WriteHtml(const Json& doc, std::ostream& out) {
  const Json& st = doc["study"];
  const std::string test = st["test"];
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Study " << Escape(st["id"])
      << "</title>\n<link rel=\"stylesheet\" href=\"report.css\">\n</head>\n<body>\n";
  out << "<h1>Study " << Escape(st["id"]) << ": " << Escape(st["title"]) << "</h1>\n";
  for (const auto& w : doc["warnings"]) out << "<ul class=\"warnings\"><li>" << Escape(w) << "</li></ul>\n";
  out << "<p>Standing: <strong>" << Escape(doc["standing"]) << "</strong>"
      << (doc["final"].get<bool>() ? "" : " (not final: figures only at the planned looks)") << "</p>\n";
  out << "<h2>Protocol</h2>\n<table><tbody>\n";
  // The keys double as the row labels. Only members that ProtocolJson writes for every rule may
  // stand here, because st is const and a missing key must not be read from it.
  for (const char* key :
       {"hypothesis", "test", "direction", "source", "trialsPerSession", "rule", "looks", "maxSessions"})
    out << "<tr><th>" << key << "</th><td>" << Escape(st[key]) << "</td></tr>\n";
  out << "<tr><th>sha256</th><td>" << Escape(doc["protocol"]["sealedSha256"])
      << (doc["protocol"]["matches"].get<bool>() ? " (text matches)" : " (TEXT NO LONGER MATCHES)") << "</td></tr>\n";
  out << "</tbody></table>\n<h2>Looks</h2>\n<table><thead><tr><th>look</th><th>planned</th><th>counts</th>"
         "<th>statistic</th><th>decision</th></tr></thead><tbody>\n";
  // Look and planned number go out as they are, while the composed sentences are escaped as a
  // whole, since they can carry names and words taken from the protocol.
  for (const auto& l : doc["looks"])
    out << "<tr><td class=\"num\">" << l["look"] << "</td><td class=\"num\">" << l["planned"] << "</td><td>"
        << report::EscapeMarkup(CountsText(Member(l, "figures"), test)) << "</td><td>"
        << report::EscapeMarkup(StatisticText(st, Member(l, "figures"))) << "</td><td>" << Escape(l["decision"])
        << "</td></tr>\n";
  out << "</tbody></table>\n";
  if (doc["final"].get<bool>()) {
    for (const char* part : {"primary", "sensitivity"}) {
      const Json& a = doc[part];
      out << "<h2>"
          << (std::string(part) == "primary" ? "Primary analysis"
                                             : "Sensitivity analysis (without the "
                                               "sessions stopped early)")
          << "</h2>\n<p>" << report::EscapeMarkup(CountsText(Member(a, "figures"), test)) << "<br>"
          << report::EscapeMarkup(StatisticText(st, Member(a, "figures"))) << "<br>decision: " << Escape(a["decision"])
          << "<br>" << HtmlLines(report::EscapeMarkup(DecoyText(a, st, "\n"))) << "</p>\n";
    }
  }
  out << "<h2>Sessions</h2>\n<table><thead><tr><th>file</th><th>subject</th><th>date</th><th>role</th><th>why</th>"
         "</tr></thead><tbody>\n";
  // A null date gives an empty cell; passed to Escape it would print the word null.
  for (const auto& s : doc["sessions"])
    out << "<tr><td>" << Escape(s["file"]) << "</td><td>" << Escape(s["subject"]) << "</td><td>"
        << (s["date"].is_string() ? Escape(s["date"]) : "") << "</td><td>" << Escape(s["role"]) << "</td><td>"
        << Escape(s["why"]) << "</td></tr>\n";
  for (const auto& e : doc["exploratory"])
    out << "<tr><td>" << Escape(e["file"]) << "</td><td>" << Escape(e["subject"]) << "</td><td>" << Escape(e["date"])
        << "</td><td>exploratory</td><td>not run under the study; never pooled</td></tr>\n";
  out << "</tbody></table>\n<footer>vspreport " << Escape(doc["generator"]["version"]) << ", "
      << Escape(doc["generator"]["created"]) << "</footer>\n</body>\n</html>\n";
}

// Reports a failure on the error stream and returns false, so that the callers can turn it into
// exit code 1.
bool WriteFile(const fs::path& path, const std::string& text, std::ostream& err) {
  const pc::TextResult<> written = report::WriteOutputFile(path, text);
  if (written) return true;
  err << "vspreport: " << written.error() << "\n";
  return false;
}

// ---- A study run at several sites, read from their publication ----------

// One site of the publication: its study report when it sealed the study,
// and whether its sessions are pooled. Its implicit members hold a JSON
// value, whose noexcept moves clang-tidy takes for throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct SiteStudy {
  std::string name;
  // A site is sealed when its state could be read, and only then are state and report filled.
  // ChoosePooled sets pooled afterwards.
  bool sealed = false, pooled = false;
  std::string why;  // why it is not pooled
  study::State state;
  // Its document stays null for a site that did not seal the study, and the site writers test for
  // exactly that.
  Built report;
};

// Sites keep the order of the publication, which matters because ChoosePooled takes the first
// sealed one as its reference. A site without a readable study stays in the list, so the report
// can say why it is not pooled.
std::vector<SiteStudy> ReadSiteStudies(const std::vector<report::PublishedSite>& sites, const std::string& id) {
  std::vector<SiteStudy> result;
  for (const report::PublishedSite& site : sites) {
    SiteStudy s;
    s.name = site.name;
    pc::TextResult<study::State> state = study::ReadState(site.dataPath, id);
    s.sealed = state.ok();
    // The state has to be in its final place first, as the document is built from it.
    if (s.sealed) s.state = std::move(*state);
    if (s.sealed) s.report = BuildDocument(site.dataPath, s.state);
    result.push_back(std::move(s));
  }
  return result;
}

// The protocol's named sites are pooled when they sealed the same text as
// the first site that sealed it; a protocol naming no sites pools every
// site that sealed it.
void ChoosePooled(std::vector<SiteStudy>& sites) {
  const auto first = std::find_if(sites.begin(), sites.end(), [](const SiteStudy& s) { return s.sealed; });
  if (first == sites.end()) return;
  const study::Protocol& p = first->state.protocol;
  // The reasons are tried in order and the first that fits is kept. The seal is tested before the
  // hashes, as an unsealed site has no hash to compare. If A did not seal, B and C sealed one text
  // and D another, and the protocol names no sites, then B is the reference, B and C are pooled
  // and D is told that its text differs.
  for (SiteStudy& s : sites) {
    const bool named = p.sites.empty() || std::find(p.sites.begin(), p.sites.end(), s.name) != p.sites.end();
    if (!s.sealed) {
      s.why = "did not seal the study";
    } else if (!named) {
      s.why = "not among the protocol's sites";
    } else if (s.state.seal.protocolSha256 != first->state.seal.protocolSha256) {
      s.why = "sealed another protocol text under this id";
    } else {
      s.pooled = true;
    }
  }
}

// The rule on the sessions of every pooled site's last look, once each of
// them is final; null before.
Json PooledAnalysis(const std::vector<SiteStudy>& sites) {
  // The counts are added across sites and the rule is applied once to the total, so the sites' own
  // decisions play no part: 55 hits of 100 and 65 of 100 are judged as 120 of 200.
  Counts pooled;
  const study::Protocol* protocol = nullptr;
  for (const SiteStudy& s : sites) {
    if (!s.pooled) continue;
    // One pooled site that is still open holds back the whole analysis. The test for looks also
    // protects the call to back() on the next line.
    if (s.state.standing == study::Standing::kOpen || s.state.looks.empty()) return Json();
    // Each site is summed against its own counts before it is added, so equal record numbers at
    // two sites do not collide.
    pooled += Sum(s.report.counts, s.state.looks.back().records);
    // Whichever site comes last supplies the protocol; pooled sites share the same sealed hash, so
    // it makes no difference which.
    protocol = &s.state.protocol;
  }
  if (protocol == nullptr) return Json();
  const RuleResult r = ApplyRule(*protocol, pooled, true);
  return {{"decision", study::DecisionName(r.decision)},
          {"figures", r.figures},
          {"decoy", DecoyAnalysis(*protocol, pooled, true)}};
}

// Expects ChoosePooled to have run, as it copies the flags and reasons and leaves out of
// pooledNames whatever is not marked as pooled.
Json SitesDocument(const std::vector<SiteStudy>& sites, const std::string& id) {
  Json list = Json::array();
  std::vector<std::string> pooledNames;
  for (const SiteStudy& s : sites) {
    list.push_back({{"site", s.name}, {"pooled", s.pooled}, {"why", s.why}, {"report", s.report.doc}});
    if (s.pooled) pooledNames.push_back(s.name);
  }
  return {{"study", id}, {"pooledSites", pooledNames}, {"sites", list}, {"pooled", PooledAnalysis(sites)}};
}

std::string SiteRole(const Json& site) {
  return site["pooled"].get<bool>() ? "pooled" : "exploratory: " + site["why"].get<std::string>();
}

void WriteSitesText(const Json& doc, std::ostream& out) {
  out << "Study " << doc["study"].get<std::string>() << " at " << doc["sites"].size() << " sites\n\n";
  for (const Json& site : doc["sites"]) {
    out << "== Site " << site["site"].get<std::string>() << " (" << SiteRole(site) << ")\n";
    // A site that did not seal the study has a null report and is shown by its heading alone,
    // which gives the reason.
    if (!site["report"].is_null()) WriteText(site["report"], out);
    out << "\n";
  }
  std::string names;
  for (const Json& n : doc["pooledSites"]) names += (names.empty() ? "" : ", ") + n.get<std::string>();
  out << "Pooled across the protocol's sites (" << (names.empty() ? "none" : names) << ")\n";
  const Json& pooled = doc["pooled"];
  if (pooled.is_null()) {
    out << "  not final: every pooled site's study must have taken its last look\n";
    return;
  }
  // A pooled result that is not null implies at least one pooled site, so the iterator can be
  // dereferenced. That site's study block supplies the wording for the shared test and rule.
  const auto first =
      std::find_if(doc["sites"].begin(), doc["sites"].end(), [](const Json& s) { return s["pooled"].get<bool>(); });
  const Json& st = (*first)["report"]["study"];
  out << "  " << CountsText(Member(pooled, "figures"), st["test"]) << "\n  "
      << StatisticText(st, Member(pooled, "figures")) << "\n  decision: " << pooled["decision"].get<std::string>()
      << "\n  " << DecoyText(pooled, st, "\n  ") << "\n";
}

// Every site's study.csv rows as one table, with the site and whether it is
// pooled in the first two columns.
void WriteSitesCsv(const std::vector<SiteStudy>& sites, std::ostream& out) {
  // Each site's table brings its own header line; this flag lets through the first one and drops
  // the rest.
  bool headed = false;
  for (const SiteStudy& site : sites) {
    // An unsealed site has a null document, from which WriteCsv could not read the study's id.
    if (!site.sealed) continue;
    std::ostringstream rows;
    WriteCsv(site.report, rows);
    std::istringstream in(rows.str());
    std::string line;
    // Reading by line removes the line feed but leaves the carriage return, so adding a line feed
    // again restores the original row ending. The header gets two column names in front, the other
    // rows the site and yes or no.
    for (bool header = true; std::getline(in, line); header = false) {
      if (header && headed) continue;
      out << (header ? std::string("site,pooled,") : report::CsvField(site.name) + (site.pooled ? ",yes," : ",no,"))
          << line << "\n";
    }
    headed = true;
  }
}

int RunSitesStudyReport(const report::Options& options, const std::vector<report::PublishedSite>& published,
                        std::ostream& out, std::ostream& err) {
  // The order is fixed: read the sites, choose which to pool, then build the document from those
  // choices. Unsupported formats return 2, failures to read or write return 1.
  std::vector<SiteStudy> sites = ReadSiteStudies(published, options.study);
  if (std::none_of(sites.begin(), sites.end(), [](const SiteStudy& s) { return s.sealed; })) {
    err << "vspreport: no site of " << options.directory << " sealed study " << options.study << "\n";
    return 1;
  }
  ChoosePooled(sites);
  const Json doc = SitesDocument(sites, options.study);
  std::ostringstream text;
  std::string name;
  switch (options.format) {
    case report::Format::kText: WriteSitesText(doc, text), name = "study.txt"; break;
    case report::Format::kJson:
      // The replace handler substitutes bytes that are not valid UTF-8, where the default one
      // would throw and lose the whole report.
      text << doc.dump(1, '\t', false, Json::error_handler_t::replace) << "\n";
      name = "study.json";
      break;
    case report::Format::kCsv:
      WriteSitesCsv(sites, text);
      name = "study.csv";
      break;
    case report::Format::kHtml: {
      // The index page holds the plain text report, escaped inside a pre element, below a list of
      // links to the pages of the single sites.
      std::ostringstream page;
      WriteSitesText(doc, page);
      text << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Study "
           << report::EscapeMarkup(options.study) << "</title>\n<link rel=\"stylesheet\" href=\"report.css\">\n"
           << "</head>\n<body>\n<h1>Study " << report::EscapeMarkup(options.study) << " at " << sites.size()
           << " sites</h1>\n<ul>\n";
      for (const Json& site : doc["sites"]) {
        const std::string siteName = site["site"];
        // A site without a report gets its bare name, because no page is written for it below.
        text << "<li>"
             << (site["report"].is_null() ? report::EscapeMarkup(siteName)
                                          : "<a href=\"sites/" + report::EscapeMarkup(siteName) + "/study.html\">" +
                                                report::EscapeMarkup(siteName) + "</a>")
             << ": " << report::EscapeMarkup(SiteRole(site)) << "</li>\n";
      }
      text << "</ul>\n<pre>" << report::EscapeMarkup(page.str()) << "</pre>\n</body>\n</html>\n";
      name = "study.html";
      break;
    }
    case report::Format::kPsychDs: err << "vspreport: --study has no psych-ds format\n"; return 2;
  }
  if (options.outDir.empty()) {
    // The text goes out in one piece, and a stream that failed to take it gives exit code 1.
    out << text.str();
    return out ? 0 : 1;
  }
  if (const pc::TextResult<> made = report::MakeOutputDirectory(options.outDir); !made) {
    err << "vspreport: " << made.error() << "\n";
    return 1;
  }
  if (!WriteFile(fs::path(options.outDir) / name, text.str(), err)) return 1;
  // The other formats are complete with one file; HTML still needs the pages of the sites and the
  // style sheets.
  if (options.format != report::Format::kHtml) return 0;
  for (const SiteStudy& s : sites) {
    if (!s.sealed) continue;
    // This path has to match the links written into the index page, sites/name/study.html.
    const fs::path dir = fs::path(options.outDir) / "sites" / s.name;
    std::ostringstream page;
    WriteHtml(s.report.doc, page);
    if (const pc::TextResult<> made = report::MakeOutputDirectory(dir); !made) {
      err << "vspreport: " << made.error() << "\n";
      return 1;
    }
    // The style sheet is written next to each site's page, since the page looks for it in its own
    // directory.
    if (!WriteFile(dir / "study.html", page.str(), err) || !WriteFile(dir / "report.css", report::kReportStyle, err))
      return 1;
  }
  return WriteFile(fs::path(options.outDir) / "report.css", report::kReportStyle, err) ? 0 : 1;
}

}  // namespace

int RunStudyReport(const report::Options& options, std::ostream& out, std::ostream& err) {
  // A publication of several sites is recognised first and takes its own path; an empty list means
  // a single data directory.
  if (const auto sites = report::PublishedSites(options.directory); !sites.empty()) {
    return RunSitesStudyReport(options, sites, out, err);
  }
  const pc::TextResult<report::DataDirectory> found = report::FindDataDirectory(options.directory);
  if (!found) {
    err << "vspreport: " << found.error() << "\n";
    return 1;
  }
  std::string dataPath = found->path;
  // The path is given a closing slash once, before it is used to read the state and build the
  // document.
  if (!dataPath.ends_with('/')) dataPath += "/";
  const pc::TextResult<study::State> state = study::ReadState(dataPath, options.study);
  if (!state) {
    err << "vspreport: " << state.error() << "\n";
    return 1;
  }
  const Built built = BuildDocument(dataPath, *state);
  const Json& doc = built.doc;
  // The report is composed in memory first, so an unsupported format returns before a directory or
  // file is made.
  std::ostringstream text;
  std::string name;
  switch (options.format) {
    case report::Format::kText: WriteText(doc, text), name = "study.txt"; break;
    case report::Format::kJson:
      text << doc.dump(1, '\t', false, Json::error_handler_t::replace) << "\n";
      name = "study.json";
      break;
    case report::Format::kCsv: WriteCsv(built, text), name = "study.csv"; break;
    case report::Format::kHtml: WriteHtml(doc, text), name = "study.html"; break;
    case report::Format::kPsychDs: err << "vspreport: --study has no psych-ds format\n"; return 2;
  }
  if (options.outDir.empty()) {
    out << text.str();
    return out ? 0 : 1;
  }
  std::error_code ec;
  // Both paths are resolved, links and dots included, before they are compared, and the output
  // directory need not exist yet. The slash at the end makes the comparison work on whole names:
  // /d/data2/ does not begin with /d/data/, while /d/data/ itself and /d/data/out/ do. The test
  // comes before the directory is created, so a refused one leaves nothing behind.
  const std::string outAt = fs::weakly_canonical(fs::absolute(options.outDir), ec).string() + "/";
  if (outAt.starts_with(fs::weakly_canonical(fs::absolute(dataPath), ec).string() + "/")) {
    err << "vspreport: --out " << options.outDir << " lies in the data directory " << dataPath
        << ", which the report never writes into\n";
    return 1;
  }
  fs::create_directories(options.outDir, ec);
  if (!WriteFile(fs::path(options.outDir) / name, text.str(), err)) return 1;
  // The page links its style sheet by a relative name, so the HTML format needs this second file
  // beside it.
  if (options.format == report::Format::kHtml &&
      !WriteFile(fs::path(options.outDir) / "report.css", report::kReportStyle, err))
    return 1;
  return 0;
}

}  // namespace confirm
