// The statistics of a report: per session, per subject and test (pooled,
// with Stouffer's Z and Holm's adjustment over the subject's sessions), and
// overall per test. Built from what the directory reader found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/directory.h"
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

struct SessionResult {
  SessionData data;  // identity, notes and lines (its warnings moved to `warnings`)
  BinomialStats stats;
  std::optional<KinesisResult> kinesis;
  std::optional<ChiSquare> chiSquare;  // baseline runs
  double pHolm = 1;                    // over the listed sessions of its subject and test
  std::optional<BinomialStats> decoy;  // the decoys against the same calls, when recorded
  std::vector<TrialPoint> trials;
  std::vector<std::string> warnings;  // the reader's and the analysis's
};

struct SubjectResult {
  std::string code, name, test;
  std::vector<std::size_t> sessions;  // indexes into Report::sessions, in date order
  int leftOut = 0;
  BinomialStats stats;  // pooled
  std::optional<KinesisResult> kinesis;
  std::optional<ChiSquare> chiSquare;
  double stoufferZ = 0, pStouffer = 1;
  std::optional<BinomialStats> decoy;        // pooled over the sessions with decoys
  int significant = 0, significantHolm = 0;  // sessions below 0.05, before and after Holm
  std::string firstDate, lastDate;
};

struct OverallResult {
  std::string test;
  int sessions = 0, subjects = 0;
  BinomialStats stats;
  double stoufferZ = 0, pStouffer = 1;
  std::optional<BinomialStats> decoy;  // pooled over the sessions with decoys
};

struct Report {
  std::string dataPath;
  Selection selection;
  std::vector<SessionResult> sessions;  // record order
  std::vector<SubjectResult> subjects;  // by code, then test in kAllTests order
  std::vector<OverallResult> overall;   // kAllTests order, tests with sessions only
  std::vector<std::string> warnings;    // the directory's
};

// The statistics of every session the reader found (sessions of a test
// code other than the five are listed but pooled nowhere).
Report Analyse(DirectoryData data, const Selection& selection);

// One session's statistics (for tests): its trial points and numbers.
SessionResult AnalyseSession(SessionData data, BinomialCache& cache);

// "cards" or "flips".
std::string UnitName(const std::string& test);

}  // namespace report
