// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <cmath>
#include <map>
#include <string>

namespace fixture {
namespace {

using report::BinomialStats;
using report::TrialPoint;

BinomialStats Stats(int n, int hits, double chance) {
  BinomialStats s;
  s.n = n;
  s.hits = hits;
  s.chance = chance;
  s.expected = n * chance;
  s.hitRate = static_cast<double>(hits) / n;
  s.ciLow = 0.180;
  s.ciHigh = 0.575;
  s.pExact = 0.0468;
  s.pMid = 0.0321;
  s.pMissing = 0.9826;
  s.pTwoSided = 0.0742;
  s.z = 2.0;
  s.zCorrected = 1.75;
  s.es = 0.4;
  s.pi = 0.692;
  s.bf10Uniform = 1.31;
  s.bf10Small = 2.46e5;
  return s;
}

TrialPoint Trial(int number, int target, double deviation, double running, int flips, int hits) {
  return {.trial = number, .target = target, .deviation = deviation, .running = running, .flips = flips, .hits = hits};
}

report::SessionResult Session(const std::string& file, const std::string& test, const std::string& name,
                              const std::string& code, int number, const std::string& date,
                              std::vector<TrialPoint> trials, const BinomialStats& stats) {
  report::SessionResult r;
  r.data.file = file;
  r.data.record = number;
  r.data.test = test;
  r.data.subject = name;
  r.data.code = code;
  r.data.session = number;
  r.data.date = date;
  r.data.time = "10:15";
  r.data.planned = static_cast<int>(trials.size());
  r.data.beginNotes = "calm </dd><script>alert(1)</script>";
  r.data.closingNotes = "tired & \"done\"";
  r.stats = stats;
  r.pHolm = 0.0936;
  r.boundary = report::SimultaneousBoundary{.c = 2.41, .crossing = 0.0497, .pointwise = 0.12};
  r.trials = std::move(trials);
  return r;
}

report::GroupFigures Figures() {
  report::GroupFigures f;
  f.stoufferZ = 1.5;
  f.pStouffer = 0.0668;
  f.metaSessions = {1, 0};
  f.meta.random = 0.1;
  f.meta.randomLow = -0.1;
  f.meta.randomHigh = 0.3;
  f.meta.fixed = 0.1;
  f.robustness = {{.sd = 0.001, .a = 0, .b = 0, .bf10 = 1.0},
                  {.sd = 0.01, .a = 0, .b = 0, .bf10 = 1.4},
                  {.sd = 0.1, .a = 0, .b = 0, .bf10 = 0.6}};
  f.histogram = {.size = 2,
                 .counted = 3,
                 .otherSize = 0,
                 .counts = {1, 1, 1},
                 .expected = {0.75, 1.5, 0.75},
                 .chiSquare = std::nan(""),
                 .p = std::nan(""),
                 .df = 0};
  return f;
}

report::SubjectResult Subject(const std::string& code, const std::string& name, const std::string& test,
                              std::vector<std::size_t> sessions, const BinomialStats& stats) {
  report::SubjectResult g;
  g.code = code;
  g.name = name;
  g.test = test;
  g.sessions = std::move(sessions);
  g.leftOut = 1;
  g.stats = stats;
  g.figures = Figures();
  g.significant = 1;
  g.significantHolm = 0;
  g.firstDate = "2026-03-01";
  g.lastDate = "2026-03-02";
  return g;
}

}  // namespace

report::Report Report() {
  report::Report r;
  r.dataPath = "/data/<dir>";
  r.selection.tests = {"CL", "KN", "BL"};
  r.selection.from = "2026-03-01";
  r.sessions.push_back(Session("CL000003.a/b", "CL", kHostileName, "a/b", 3, "2026-03-02",
                               {Trial(1, 0, 2, 2, 25, 7), Trial(2, 0, -1, 1, 25, 4)}, Stats(50, 11, 0.2)));
  r.sessions.back().warnings = {"set 2 cut short & counted as 25 <cards>"};
  r.sessions.push_back(Session("CL000001.a/b", "CL", kHostileName, "a/b", 1, "2026-03-01", {Trial(1, 0, 3, 3, 25, 8)},
                               Stats(25, 8, 0.2)));
  r.sessions.push_back(Session("CL000001.a?b", "CL", "Zo\xC3\xAB \xC3\x9Cnal \xE2\x98\xBA", "a?b", 1, "2026-03-01",
                               {Trial(1, 0, 0, 0, 25, 5)}, Stats(25, 5, 0.2)));
  report::SessionResult pk =
      Session("KN000005.007", "KN", "Kim", "007", 5, "2026-03-02",
              {Trial(1, 1, 3, 3, 10, 8), Trial(2, -1, -2, -2, 10, 3), Trial(3, 1, 1, 4, 10, 6)}, Stats(30, 17, 0.5));
  const report::KinesisResult kinesis{
      .trialsDone = 3, .trialsMatched = 2, .pTrials = 0.5, .high = Stats(20, 14, 0.5), .low = Stats(10, 3, 0.5)};
  pk.kinesis = kinesis;
  r.sessions.push_back(pk);
  report::SessionResult baseline = Session("BL000006.tbl", "BL", "ESTABLISH BASELINE", "tbl", 6, "2026-03-02",
                                           {Trial(1, 0, 1, 1, 20, 11), Trial(2, 0, -2, -1, 20, 8)}, Stats(40, 19, 0.5));
  const report::Dispersion dispersion{.method = report::DispersionMethod::kExact,
                                      .value = 1.25,
                                      .trials = 2,
                                      .pWider = 0.535,
                                      .pNarrower = 0.49,
                                      .pTwoSided = 0.98};
  baseline.dispersion = dispersion;
  r.sessions.push_back(baseline);

  r.subjects.push_back(Subject("a/b", kHostileName, "CL", {1, 0}, Stats(75, 19, 0.2)));
  r.subjects.push_back(Subject("a?b", "Zo\xC3\xAB \xC3\x9Cnal \xE2\x98\xBA", "CL", {2}, Stats(25, 5, 0.2)));
  report::SubjectResult pkSubject = Subject("007", "Kim", "KN", {3}, Stats(30, 17, 0.5));
  pkSubject.kinesis = kinesis;
  r.subjects.push_back(pkSubject);
  report::SubjectResult baselineSubject = Subject("tbl", "ESTABLISH BASELINE", "BL", {4}, Stats(40, 19, 0.5));
  baselineSubject.dispersion = dispersion;
  r.subjects.push_back(baselineSubject);

  report::OverallResult overall{
      .test = "CL", .sessions = 3, .subjects = 2, .stats = Stats(100, 24, 0.2), .figures = {}};
  overall.figures = Figures();
  overall.figures.stoufferZ = 1.1;
  overall.figures.pStouffer = 0.1357;
  r.overall.push_back(overall);
  r.warnings = {"VTSUBJCT.TBL: record 4 is cut short"};
  return r;
}

std::string Hostile(const std::string& field) {
  return "<a href=\"javascript:alert('" + field + "')\">" + field + " & \"co\"</a>";
}

std::string HostileEscaped(const std::string& field) {
  return "&lt;a href=&quot;javascript:alert(&#39;" + field + "&#39;)&quot;&gt;" + field +
         " &amp; &quot;co&quot;&lt;/a&gt;";
}

HostileFixture HostileReport() {
  HostileFixture fixture{Report(), {}};
  report::Report& r = fixture.report;
  const auto hostile = [&](const std::string& mark) {
    fixture.marks.push_back(mark);
    return Hostile(mark);
  };
  r.dataPath = hostile("directory");
  r.selection.subject = hostile("filtersubject");
  r.warnings = {hostile("directorywarning")};
  // A subject whose sessions all lie outside the selection's dates.
  r.leftOutGroups = {{.code = hostile("leftoutcode"), .name = hostile("leftoutname"), .test = "CL", .sessions = 2}};
  // A session of a test code of its own (its file name's first letters),
  // which no subject lists.
  report::SessionResult unlisted = r.sessions[4];
  unlisted.data.test = hostile("session6test");
  unlisted.data.code = hostile("session6code");
  r.sessions.push_back(unlisted);
  std::map<std::string, std::string> codes;
  for (size_t i = 0; i < r.subjects.size(); ++i) {
    report::SubjectResult& subject = r.subjects[i];
    const std::string mark = "subject" + std::to_string(i + 1);
    if (!codes.count(subject.code)) codes[subject.code] = hostile(mark + "code");
    subject.code = codes[subject.code];
    subject.name = hostile(mark + "name");
  }
  for (size_t i = 0; i < r.sessions.size(); ++i) {
    report::SessionData& session = r.sessions[i].data;
    const std::string mark = "session" + std::to_string(i + 1);
    if (codes.count(session.code)) session.code = codes[session.code];
    session.file = hostile(mark + "file");
    session.subject = hostile(mark + "subject");
    session.time = hostile(mark + "time");
    session.beginNotes = hostile(mark + "begin");
    session.closingNotes = hostile(mark + "closing");
    r.sessions[i].warnings = {hostile(mark + "warning")};
    session.journal = {.journalled = true,
                       .source = hostile(mark + "source"),
                       .planned = 2,
                       .closed = true,
                       .done = 1,
                       .ended = "stopped",
                       .detail = hostile(mark + "detail"),
                       .study = ""};
  }
  // The sessions a group lists as stopped early, with the journal's detail.
  for (size_t i = 0; i < r.subjects.size(); ++i) {
    r.subjects[i].figures.stopped = {
        {.session = 0, .ended = "stopped", .detail = hostile("subjects" + std::to_string(i + 1) + "stoppeddetail")}};
  }
  r.overall[0].figures.stopped = {{.session = 1, .ended = "stopped", .detail = hostile("overall1stoppeddetail")}};
  return fixture;
}

}  // namespace fixture
