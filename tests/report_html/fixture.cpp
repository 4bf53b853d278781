// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <map>
#include <string>

namespace fixture {
namespace {

using nlohmann::json;

json Stats(int n, int hits, double chance) {
  return {{"n", n},
          {"hits", hits},
          {"chance", chance},
          {"expected", n * chance},
          {"hit_rate", static_cast<double>(hits) / n},
          {"ci95", {0.180, 0.575}},
          {"p_exact", 0.0468},
          {"p_mid", 0.0321},
          {"p_missing", 0.9826},
          {"p_two_sided", 0.0742},
          {"z", 2.0},
          {"z_corrected", 1.75},
          {"es", 0.4},
          {"pi", 0.692},
          {"bf10_uniform", 1.31},
          {"bf10_small", 2.46e5}};
}

json Trial(int number, json target, double deviation, double running, int flips, int hits) {
  return {{"trial", number},    {"target", target}, {"deviation", deviation},
          {"running", running}, {"flips", flips},   {"hits", hits}};
}

json Session(const std::string& file, const std::string& test, const std::string& name, const std::string& code,
             int number, const std::string& date, json trials, json stats) {
  const bool cards = test != "KN" && test != "BL";
  json session = std::move(stats);
  session.update({{"file", file},
                  {"record", number},
                  {"test", test},
                  {"test_name", test == "CL"   ? "Clairvoyance"
                                : test == "KN" ? "Psychokinesis"
                                               : "Baseline"},
                  {"unit", cards ? "cards" : "flips"},
                  {"subject", name},
                  {"code", code},
                  {"session", number},
                  {"date", date},
                  {"time", "10:15"},
                  {"planned", trials.size()},
                  {"done", trials.size()},
                  {"correct_calls", 0},
                  {"p_holm", 0.0936},
                  {"notes", {{"begin", "calm </dd><script>alert(1)</script>"}, {"closing", "tired & \"done\""}}},
                  {"warnings", json::array()},
                  {"boundary", {{"c", 2.41}, {"crossing", 0.0497}, {"pointwise_crossing", 0.12}}},
                  {"trials", std::move(trials)}});
  return session;
}

json Subject(const std::string& code, const std::string& name, const std::string& test, json files, json stats) {
  json subject = std::move(stats);
  subject.update(
      {{"code", code},
       {"name", name},
       {"test", test},
       {"test_name", test == "CL"   ? "Clairvoyance"
                     : test == "KN" ? "Psychokinesis"
                                    : "Baseline"},
       {"unit", test == "CL" ? "cards" : "flips"},
       {"sessions", files.size()},
       {"left_out", 1},
       {"first_date", "2026-03-01"},
       {"last_date", "2026-03-02"},
       {"files", files},
       {"stouffer_z", 1.5},
       {"p_stouffer", 0.0668},
       {"significant", 1},
       {"significant_holm", 0},
       {"meta",
        {{"random", 0.1},
         {"random_ci95", {-0.1, 0.3}},
         {"fixed", 0.1},
         {"sessions",
          {{{"file", "A"},
            {"session", 1},
            {"date", "2026-03-01"},
            {"n", 25},
            {"es", 0.3},
            {"se", 0.2},
            {"ci95", {-0.09, 0.69}}},
           {{"file", "B"},
            {"session", 3},
            {"date", nullptr},
            {"n", 50},
            {"es", 0.0},
            {"se", 0.14},
            {"ci95", {-0.28, 0.28}}}}}}},
       {"robustness",
        {{"side", "hitting"},
         {"curve", {{{"sd", 0.001}, {"bf10", 1.0}}, {{"sd", 0.01}, {"bf10", 1.4}}, {{"sd", 0.1}, {"bf10", 0.6}}}}}},
       {"histogram",
        {{"size", 2},
         {"counted", 3},
         {"counts", {1, 1, 1}},
         {"expected", {0.75, 1.5, 0.75}},
         {"chi_square", nullptr},
         {"df", 0},
         {"p", nullptr}}}});
  return subject;
}

}  // namespace

json Report() {
  // A one-trial list is spelled json::array: clang takes {trial} for a
  // copy of the trial itself, GCC for an array of one.
  json sessions = json::array();
  sessions.push_back(Session("CL000003.a/b", "CL", kHostileName, "a/b", 3, "2026-03-02",
                             {Trial(1, nullptr, 2, 2, 25, 7), Trial(2, nullptr, -1, 1, 25, 4)}, Stats(50, 11, 0.2)));
  sessions.back()["warnings"] = {"set 2 cut short & counted as 25 <cards>"};
  sessions.push_back(Session("CL000001.a/b", "CL", kHostileName, "a/b", 1, "2026-03-01",
                             json::array({Trial(1, nullptr, 3, 3, 25, 8)}), Stats(25, 8, 0.2)));
  sessions.push_back(Session("CL000001.a?b", "CL", "Zo\xC3\xAB \xC3\x9Cnal \xE2\x98\xBA", "a?b", 1, "2026-03-01",
                             json::array({Trial(1, nullptr, 0, 0, 25, 5)}), Stats(25, 5, 0.2)));
  json pk = Session("KN000005.007", "KN", "Kim", "007", 5, "2026-03-02",
                    {Trial(1, "HIGH", 3, 3, 10, 8), Trial(2, "LOW", -2, -2, 10, 3), Trial(3, "HIGH", 1, 4, 10, 6)},
                    Stats(30, 17, 0.5));
  pk.update({{"trials_done", 3},
             {"trials_matched", 2},
             {"p_trials", 0.5},
             {"high", Stats(20, 14, 0.5)},
             {"low", Stats(10, 3, 0.5)}});
  sessions.push_back(pk);
  json baseline = Session("BL000006.tbl", "BL", "ESTABLISH BASELINE", "tbl", 6, "2026-03-02",
                          {Trial(1, nullptr, 1, 1, 20, 11), Trial(2, nullptr, -2, -1, 20, 8)}, Stats(40, 19, 0.5));
  baseline["dispersion"] = {{"method", "exact"}, {"value", 1.25},      {"trials", 2},
                            {"p_wider", 0.535},  {"p_narrower", 0.49}, {"p_two_sided", 0.98}};
  sessions.push_back(baseline);

  json subjects = json::array();
  subjects.push_back(Subject("a/b", kHostileName, "CL", {"CL000001.a/b", "CL000003.a/b"}, Stats(75, 19, 0.2)));
  subjects.push_back(Subject("a?b", "Zo\xC3\xAB \xC3\x9Cnal \xE2\x98\xBA", "CL", {"CL000001.a?b"}, Stats(25, 5, 0.2)));
  json pkSubject = Subject("007", "Kim", "KN", {"KN000005.007"}, Stats(30, 17, 0.5));
  pkSubject.update({{"high", Stats(20, 14, 0.5)}, {"low", Stats(10, 3, 0.5)}});
  subjects.push_back(pkSubject);
  json baselineSubject = Subject("tbl", "ESTABLISH BASELINE", "BL", {"BL000006.tbl"}, Stats(40, 19, 0.5));
  baselineSubject["dispersion"] = baseline["dispersion"];
  subjects.push_back(baselineSubject);

  json overall = Stats(100, 24, 0.2);
  overall.update({{"test", "CL"},
                  {"test_name", "Clairvoyance"},
                  {"unit", "cards"},
                  {"sessions", 3},
                  {"subjects", 2},
                  {"stouffer_z", 1.1},
                  {"p_stouffer", 0.1357},
                  {"meta", subjects[0]["meta"]},
                  {"robustness", subjects[0]["robustness"]},
                  {"histogram", subjects[0]["histogram"]}});
  return {{"generator",
           {{"name", "vspreport"},
            {"version", "3.0.0"},
            {"directory", "/data/<dir>"},
            {"created", "2026-03-03T08:00:00Z"},
            {"small_prior", "Beta(7,7) around chance"}}},
          {"filters", {{"subject", nullptr}, {"tests", {"CL", "KN", "BL"}}, {"from", "2026-03-01"}, {"to", nullptr}}},
          {"sessions", sessions},
          {"subjects", subjects},
          {"overall", {overall}},
          {"warnings", {"VTSUBJCT.TBL: record 4 is cut short"}}};
}

std::string Hostile(const std::string& field) {
  return "<a href=\"javascript:alert('" + field + "')\">" + field + " & \"co\"</a>";
}

std::string HostileEscaped(const std::string& field) {
  return "&lt;a href=&quot;javascript:alert(&#39;" + field + "&#39;)&quot;&gt;" + field +
         " &amp; &quot;co&quot;&lt;/a&gt;";
}

void CollectMarks(const json& value, std::vector<std::string>& marks) {
  const std::string opening = "<a href=\"javascript:alert('";
  if (value.is_string() && value.get<std::string>().rfind(opening, 0) == 0) {
    const std::string text = value.get<std::string>();
    marks.push_back(text.substr(opening.size(), text.find('\'', opening.size()) - opening.size()));
  }
  if (value.is_structured()) {
    for (const json& item : value) CollectMarks(item, marks);
  }
}

json HostileReport() {
  json doc = Report();
  doc["generator"]["directory"] = Hostile("directory");
  doc["filters"]["subject"] = Hostile("filtersubject");
  doc["warnings"] = {Hostile("directorywarning")};
  // A subject whose sessions all lie outside the selection's dates.
  doc["left_out_groups"] = {{{"code", Hostile("leftoutcode")},
                             {"name", Hostile("leftoutname")},
                             {"test", "CL"},
                             {"test_name", "Clairvoyance"},
                             {"sessions", 2}}};
  // A session of a test code of its own (its file name's first letters),
  // which no subject lists.
  json unlisted = doc["sessions"][4];
  unlisted["test"] = unlisted["test_name"] = Hostile("session6test");
  unlisted["code"] = Hostile("session6code");
  doc["sessions"].push_back(unlisted);
  std::map<std::string, std::string> codes, files;
  for (size_t i = 0; i < doc["subjects"].size(); ++i) {
    json& subject = doc["subjects"][i];
    const std::string mark = "subject" + std::to_string(i + 1);
    codes[subject["code"]] = Hostile(mark + "code");
    subject["code"] = codes[subject["code"]];
    subject["name"] = Hostile(mark + "name");
  }
  for (size_t i = 0; i < doc["sessions"].size(); ++i) {
    json& session = doc["sessions"][i];
    const std::string mark = "session" + std::to_string(i + 1);
    if (codes.count(session["code"])) session["code"] = codes[session["code"]];
    if (i < 5) session["test_name"] = Hostile(mark + "testname");
    files[session["file"]] = Hostile(mark + "file");
    session["file"] = Hostile(mark + "file");
    session["subject"] = Hostile(mark + "subject");
    session["time"] = Hostile(mark + "time");
    session["notes"] = {{"begin", Hostile(mark + "begin")}, {"closing", Hostile(mark + "closing")}};
    session["warnings"] = {Hostile(mark + "warning")};
    session["journal"] = {{"journalled", true}, {"source", Hostile(mark + "source")}, {"planned", 2}, {"done", 1},
                          {"ended", "stopped"}, {"detail", Hostile(mark + "detail")}};
  }
  for (json& subject : doc["subjects"]) {
    for (json& file : subject["files"]) file = files[file];
  }
  // The sessions a group lists as stopped early, with the journal's detail.
  for (const char* groups : {"subjects", "overall"}) {
    for (size_t i = 0; i < doc[groups].size(); ++i) {
      const std::string mark = std::string(groups) + std::to_string(i + 1);
      doc[groups][i]["stopped_early"] = {{{"file", Hostile(mark + "stoppedfile")},
                                          {"session", 1},
                                          {"ended", "stopped"},
                                          {"detail", Hostile(mark + "stoppeddetail")}}};
    }
  }
  return doc;
}

std::vector<std::string> HostileMarks(const json& doc) {
  std::vector<std::string> marks;
  CollectMarks(doc, marks);
  return marks;
}

}  // namespace fixture
