// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of a report: per session, per subject and test (pooled,
// with Stouffer's Z, a random-effects meta-analysis, power and Holm's
// adjustment over every session of the subject and test in the directory),
// and overall per test. Built from what the directory reader found. The
// families of the multiplicity corrections never depend on the selection:
// Holm within a group runs over all of its sessions in the directory, and
// across groups over every subject and test group of the directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/boundary.h"
#include "report/directory.h"
#include "report/meta.h"
#include "report/stats.h"

namespace report {

// One set of 25 cards or one trial of flips, as a point of a
// cumulative-deviation plot.
struct TrialPoint {
  std::int32_t trial = 0;
  int target = 0;          // +1 HIGH, -1 LOW, 0 none (cards, baseline)
  double deviation = 0;    // hits - expected in this set or trial
  double running = 0;      // sum of the deviations so far in the session
  std::int64_t flips = 0;  // cards called in the set, or flips in the trial
  std::int64_t hits = 0;   // correct calls, flips in the aimed direction, +1 flips (baseline)
};

// Psychokinesis only: the trials as a test of their own, and the HIGH and
// LOW aims apart.
struct KinesisResult {
  std::int64_t trialsDone = 0, trialsMatched = 0;
  double pTrials = 1;  // P(X >= trialsMatched), chance 1/2
  BinomialStats high, low;
};

// The decoys of one set or trial, as a point of the plot's decoy trace.
struct DecoyPoint {
  std::int64_t flips = 0;  // cards or flips with a decoy
  double deviation = 0;    // decoy hits - expected
};

struct SessionResult {
  SessionData data;  // identity, notes and lines (its warnings moved to `warnings`)
  BinomialStats stats;
  std::optional<KinesisResult> kinesis;
  std::optional<Dispersion> dispersion;  // baseline runs
  // Over every session with data of its subject and test in the directory;
  // NaN for baseline runs (two-sided figures only) and sessions without data.
  double pHolm = 1;
  std::optional<BinomialStats> decoy;   // the decoys against the same calls, when recorded
  std::vector<DecoyPoint> decoyTrials;  // the decoys per set or trial, when recorded
  std::vector<TrialPoint> trials;
  std::optional<SimultaneousBoundary> boundary;  // sessions with trials, when asked for
  std::vector<std::string> warnings;             // the reader's and the analysis's
};

// A session that ended before its planned length, with the journal's word on how.
struct StoppedSession {
  std::size_t session = 0;  // index into Report::sessions
  std::string ended;        // the journal's ending, "open", or "short" without a closing entry
  std::string detail;
};

// Hits per set of 25 cards, or per trial of the most common number of flips,
// against the binomial distribution of chance, with the chi-square of fit
// over bins merged until each expects at least 5 (NaN with fewer than two).
struct Histogram {
  std::int64_t size = 0;             // cards per set or flips per trial counted
  std::int64_t counted = 0;          // sets or trials of that size
  std::int64_t otherSize = 0;        // sets or trials of another size, not counted
  std::vector<std::int64_t> counts;  // [k]: sets or trials with k hits
  std::vector<double> expected;      // [k]: counted times P(X = k)
  double chiSquare = 0, p = 1;
  int df = 0;
};

struct Power {
  double rate = 0;          // the hit rate of the alternative
  std::int64_t needed = 0;  // attempts for 80 % power, one-sided 5 %
  double achieved = 0;      // exact power of the pooled attempts
};

// What every group, and every test overall, is given besides its pooled figures.
struct GroupFigures {
  int sessionsWithData = 0, sessionsWithoutData = 0;
  std::vector<StoppedSession> stopped;
  BinomialStats withoutStopped;  // the sensitivity analysis
  double stoufferZ = 0, pStouffer = 1;
  std::vector<std::size_t> metaSessions;  // the sessions of the meta-analysis, in its order
  MetaAnalysis meta;
  std::optional<Power> power;  // not for baseline runs
  Histogram histogram;
  std::vector<RobustnessPoint> robustness;
  std::optional<BinomialStats> decoy;  // pooled over the sessions with decoys
};

struct SubjectResult {
  std::string code, name, test;
  std::vector<std::size_t> sessions;  // indexes into Report::sessions, in date order
  int leftOut = 0;
  BinomialStats stats;  // pooled
  std::optional<KinesisResult> kinesis;
  std::optional<Dispersion> dispersion;
  GroupFigures figures;
  int significant = 0, significantHolm = 0;  // sessions below 0.05, before and after Holm
  int holmFamily = 0;                        // sessions with data of the subject and test in the directory
  // Holm across the subject and test groups of the directory (baseline runs
  // not among them): the pooled p of all the group's sessions and its adjustment.
  double pAllSessions = 1, pHolmGroups = 1;
  std::string firstDate, lastDate;
};

struct OverallResult {
  std::string test;
  int sessions = 0, subjects = 0;
  BinomialStats stats;
  GroupFigures figures;
};

// A subject and test whose every session the dates left out.
struct LeftOutGroup {
  std::string code, name, test;
  int sessions = 0;
};

struct AnalysisOptions {
  std::optional<BetaPrior> replication;  // --replication-prior
  PriorSide side = PriorSide::kHitting;  // the directional priors shown and the robustness curve's
  double powerRateCards = 0.21, powerRateFlips = 0.501;
  bool boundaries = false;  // work out each session's simultaneous boundary
};

struct Report {
  std::string dataPath;
  Selection selection;
  AnalysisOptions options;
  std::vector<SessionResult> sessions;  // record order
  std::vector<SubjectResult> subjects;  // by code, then test in kAllTests order
  std::vector<OverallResult> overall;   // kAllTests order, tests with sessions only
  std::vector<LeftOutGroup> leftOutGroups;
  int groupFamily = 0;                // groups in the Holm family across groups
  std::vector<std::string> warnings;  // the directory's
};

// The statistics of every session the reader found (sessions of a test
// code other than the five are listed but pooled nowhere).
Report Analyse(DirectoryData data, const Selection& selection, const AnalysisOptions& options = {});

// One session's statistics (for tests): its trial points and numbers.
SessionResult AnalyseSession(SessionData data, BinomialCache& cache);

// "cards" or "flips".
std::string UnitName(const std::string& test);

// Baseline runs test the generator: two-sided figures only, no Holm.
bool TwoSidedOnly(const std::string& test);

// "both", "hitting" or "missing".
const char* SideText(PriorSide side);
// The side of a group's robustness curve: both for baseline runs.
PriorSide RobustnessSide(const Report& report, const std::string& test);

// The version of the report's generator, in every output that names it.
const char* ReportVersion();

}  // namespace report
