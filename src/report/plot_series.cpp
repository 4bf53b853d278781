// SPDX-License-Identifier: GPL-3.0-or-later
// The points of the plots, taken from the session and subject objects of the report.
#include <map>
#include <nlohmann/json.hpp>

#include "report/plot.h"
#include "report/selection.h"

namespace report {
namespace {

using nlohmann::json;

// A field as text: strings as they are, numbers written out, nothing for null or a missing field.
std::string Text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Cards are called with five symbols, flips come out one of two ways.
std::string UnitOf(const json& object) {
  std::string unit = Text(object, "unit");
  if (!unit.empty()) return unit;
  const std::string test = Text(object, "test");
  return IsCardTest(test) ? "cards" : "flips";
}

double ChanceOf(const json& object) {
  const auto it = object.find("chance");
  if (it != object.end() && it->is_number()) return it->get<double>();
  return UnitOf(object) == "cards" ? 0.2 : 0.5;
}

// Running sums of every trace of one plot; sessions are added in the order they are chained.
class Traces {
 public:
  explicit Traces(const std::string& test) : test_(test) {}

  void AddSession(const json& session) {
    const auto trials = session.find("trials");
    if (trials == session.end() || !trials->is_array()) return;
    for (const json& trial : *trials) AddTrial(trial);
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

  void AddTrial(const json& trial) {
    const auto flips = trial.find("flips");
    const auto deviationField = trial.find("deviation");
    if (flips == trial.end() || deviationField == trial.end() || !flips->is_number() || !deviationField->is_number())
      return;
    const double n = flips->get<double>();
    const double deviation = deviationField->get<double>();
    Extend(MainKind(), n, deviation);
    if (test_ != "KN") return;
    const std::string target = Text(trial, "target");
    if (target == "HIGH") Extend(TraceKind::kHigh, n, deviation);
    if (target == "LOW") Extend(TraceKind::kLow, n, deviation);
  }

  std::string test_;
  std::map<TraceKind, std::vector<PlotPoint>> points_{{MainKind(), {PlotPoint{}}}};
};

std::string Who(const json& object, const char* nameKey) {
  const std::string test = Text(object, "test_name").empty() ? Text(object, "test") : Text(object, "test_name");
  return Text(object, nameKey) + " (" + Text(object, "code") + ") \xE2\x80\x94 " + test;
}

std::string DateSpan(const std::string& first, const std::string& last) {
  return first == last ? first : first + " to " + last;
}

}  // namespace

Plot SessionPlot(const json& session) {
  Plot plot;
  plot.unit = UnitOf(session);
  plot.chance = ChanceOf(session);
  plot.title = Who(session, "subject") + ", session " + Text(session, "session");
  plot.subtitle = Text(session, "date") + " " + Text(session, "time");
  Traces traces(Text(session, "test"));
  traces.AddSession(session);
  plot.traces = traces.Take();
  if (const auto b = session.find("boundary"); b != session.end() && b->is_object() && (*b)["c"].is_number())
    plot.boundaryC = (*b)["c"].get<double>();
  return plot;
}

Plot SubjectPlot(const json& subject, const std::vector<const json*>& sessions) {
  Plot plot;
  plot.unit = UnitOf(subject);
  plot.chance = ChanceOf(subject);
  plot.title = Who(subject, "name");
  plot.subtitle = DateSpan(Text(subject, "first_date"), Text(subject, "last_date")) + ", " +
                  std::to_string(sessions.size()) + (sessions.size() == 1 ? " session" : " sessions");
  Traces traces(Text(subject, "test"));
  for (const json* session : sessions) {
    if (session != sessions.front()) plot.sessionStarts.push_back(traces.AllCount());
    traces.AddSession(*session);
  }
  plot.traces = traces.Take();
  return plot;
}

}  // namespace report
