// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmatory side of a sealed study: its rule's statistic and
// decision at a planned look, the look itself (journalled), its status,
// the study's report, and the checks of --verify on study entries. The
// sessions' hits are counted as vspreport counts them: cards called
// (chance 1/5), or psychokinesis flips in the aimed direction (1/2).
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "report/directory.h"
#include "report/options.h"
#include "report/stats.h"
#include "study/study.h"

namespace confirm {

// A member of a JSON object read from the journal, null when it is missing
// or the value is no object: a hand-written entry never stops a report.
const journal::Json& Member(const journal::Json& object, const std::string& key);

struct Counts {
  int sessions = 0;
  std::int64_t n = 0, hits = 0;  // cards or flips, and their hits
  // The decoys against the same calls, of the sessions that recorded them.
  int decoySessions = 0;
  std::int64_t decoyN = 0, decoyHits = 0;

  Counts& operator+=(const Counts& other);
};

// The decoys' counts as counts of their own, for the rule's statistic on them.
Counts DecoyCounts(const Counts& counts);

// Wald's bounds on the log-likelihood ratio: log A = log((1 - beta) /
// alpha) and log B = log(beta / (1 - alpha)).
struct SprtBounds {
  double logUpper = 0, logLower = 0;
};
SprtBounds WaldBounds(double alpha, double beta);
// log of the likelihood ratio of hits of n under p1 against chance p0.
double LogLikelihoodRatio(std::int64_t hits, std::int64_t n, double p0, double p1);

// The priors a protocol names, for its chance level.
std::vector<report::BetaPrior> PriorsOf(const study::Protocol& protocol);

// The one-sided (or two-sided) exact p of the study's direction.
double DirectionalP(const study::Protocol& protocol, const Counts& counts);

// Its implicit members hold a JSON value, whose noexcept moves clang-tidy
// takes for throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct RuleResult {
  study::Decision decision = study::Decision::kContinue;
  journal::Json figures;  // what the decision was taken on
};
// The rule's decision at a look on these counts; lastLook: the plan has
// no look after it.
RuleResult ApplyRule(const study::Protocol& protocol, const Counts& counts, bool lastLook);

// The counts of a data directory's sessions by record number, as the
// report reads them: of the directory read here, or of its data read.
std::map<std::int32_t, Counts> CountSessions(const std::string& dataPath);
std::map<std::int32_t, Counts> CountSessions(report::DirectoryData data);
Counts Sum(const std::map<std::int32_t, Counts>& bySession, const std::vector<std::int32_t>& records);

// Takes the study's next look when it is due: under the data directory's
// lock, the state read again, the look journalled. Gives the look, or the
// reason none was taken (an early look, a look taken already).
[[nodiscard]] pc::TextResult<study::Look> TakeLook(const std::string& dataPath, const std::string& id);

// The progress of a study: never a hit count or statistic that no look
// has made public.
journal::Json StatusJson(const study::State& state);
void WriteStatusText(const study::State& state, std::ostream& out);
void WriteLookText(const study::State& state, const study::Look& look, std::ostream& out);

// --verify on the study entries: a sealed protocol whose text no longer
// matches its hash, a look taken before its planned count or not on the
// sessions the plan gives it, a session carrying a study id never sealed.
void CheckStudies(const std::string& dataPath, std::vector<journal::Finding>& findings);

// vspreport --study: the confirmatory report in the chosen format.
int RunStudyReport(const report::Options& options, std::ostream& out, std::ostream& err);

// The whole of vspstudy: its command line and subcommands; the exit status.
int RunStudyProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace confirm
