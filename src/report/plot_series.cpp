// SPDX-License-Identifier: GPL-3.0-or-later
// The points of the plots, taken from the sessions and subjects of the report.
#include <map>

#include "report/plot.h"
#include "report/selection.h"

namespace report {
namespace {

// Running sums of every trace of one plot; sessions are added in the order they are chained.
class Traces {
 public:
  explicit Traces(const std::string& test) : test_(test) {}

  void AddSession(const SessionResult& session) {
    for (const TrialPoint& trial : session.trials) AddTrial(trial);
    for (const DecoyPoint& decoy : session.decoyTrials)
      Extend(TraceKind::kDecoy, static_cast<double>(decoy.flips), decoy.deviation);
  }

  double AllCount() const { return Last(MainKind()).n; }

  std::vector<PlotTrace> Take() {
    std::vector<PlotTrace> traces;
    for (auto& [kind, points] : points_) {
      if (points.size() > 1 || kind == MainKind()) traces.push_back({kind, std::move(points)});
    }
    return traces;
  }

 private:
  TraceKind MainKind() const { return test_ == "BL" ? TraceKind::kBaseline : TraceKind::kAll; }

  PlotPoint Last(TraceKind kind) const {
    const auto it = points_.find(kind);
    return it == points_.end() ? PlotPoint{} : it->second.back();
  }

  void Extend(TraceKind kind, double flips, double deviation) {
    auto& points = points_[kind];
    if (points.empty()) points.push_back({});
    points.push_back({points.back().n + flips, points.back().deviation + deviation});
  }

  void AddTrial(const TrialPoint& trial) {
    const auto n = static_cast<double>(trial.flips);
    Extend(MainKind(), n, trial.deviation);
    if (test_ != "KN") return;
    if (trial.target == 1) Extend(TraceKind::kHigh, n, trial.deviation);
    if (trial.target == -1) Extend(TraceKind::kLow, n, trial.deviation);
  }

  std::string test_;
  std::map<TraceKind, std::vector<PlotPoint>> points_{{MainKind(), {PlotPoint{}}}};
};

// Who the plot is of: name, code and test.
std::string Who(const std::string& name, const std::string& code, const std::string& test) {
  const std::string testName = TestName(test);
  return name + " (" + code + ") \xE2\x80\x94 " + (testName.empty() ? test : testName);
}

std::string DateSpan(const std::string& first, const std::string& last) {
  return first == last ? first : first + " to " + last;
}

}  // namespace

Plot SessionPlot(const SessionResult& session) {
  const SessionData& s = session.data;
  Plot plot;
  plot.unit = UnitName(s.test);
  plot.chance = session.stats.chance;
  plot.title = Who(s.subject, s.code, s.test) + ", session " + std::to_string(s.session);
  plot.subtitle = s.date + " " + s.time;
  Traces traces(s.test);
  traces.AddSession(session);
  plot.traces = traces.Take();
  if (session.boundary) plot.boundaryC = session.boundary->c;
  return plot;
}

Plot SubjectPlot(const SubjectResult& subject, const std::vector<const SessionResult*>& sessions) {
  Plot plot;
  plot.unit = UnitName(subject.test);
  plot.chance = subject.stats.chance;
  plot.title = Who(subject.name, subject.code, subject.test);
  plot.subtitle = DateSpan(subject.firstDate, subject.lastDate) + ", " + std::to_string(sessions.size()) +
                  (sessions.size() == 1 ? " session" : " sessions");
  Traces traces(subject.test);
  for (const SessionResult* session : sessions) {
    if (session != sessions.front()) plot.sessionStarts.push_back(traces.AllCount());
    traces.AddSession(*session);
  }
  plot.traces = traces.Take();
  return plot;
}

}  // namespace report
