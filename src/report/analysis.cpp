#include "report/analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

namespace report {

namespace {

constexpr int kCardsPerSet = 25;
constexpr int kCardChoices = 5;
constexpr int kFlipChoices = 2;
constexpr double kSignificance = 0.05;

std::string Join(const std::vector<std::int64_t>& values) {
  std::string text;
  for (std::int64_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

// Cards called in each set from the raw data: one line per card that got
// its feedback. Zero for a set stopped at its first call.
std::map<std::int32_t, std::int64_t> RawCardsPerSet(const SessionData& s) {
  std::map<std::int32_t, std::int64_t> cards;
  for (const RawLine& raw : s.raw) ++cards[raw.trial];
  return cards;
}

std::map<std::int32_t, std::int32_t> RawMatchesPerSet(const SessionData& s) {
  std::map<std::int32_t, std::int32_t> matches;
  for (const RawLine& raw : s.raw) matches[raw.trial] = raw.soFar;
  return matches;
}

// The record holds the correct calls of the summary last saved: the matches
// of one set in the card tests (a later set's summary may have been left
// with Esc), the trials matched in psychokinesis.
void CheckCardCalls(SessionResult& r, const std::vector<std::int64_t>& perSet) {
  const SessionData& s = r.data;
  if (!s.summarySaved || !s.trialsRead) return;  // no summary saved, or nothing to compare with
  if (std::find(perSet.begin(), perSet.end(), s.correctCalls) != perSet.end()) return;
  r.warnings.push_back("the record's correct calls (" + std::to_string(s.correctCalls) +
                       ") disagree with the trial file (" +
                       (perSet.empty() ? std::string("no set read") : "sets scored " + Join(perSet)) + ")");
}

void CheckKinesisCalls(SessionResult& r, std::int64_t trialsMatched) {
  const SessionData& s = r.data;
  if (!s.summarySaved || !s.trialsRead || s.correctCalls == trialsMatched) return;
  r.warnings.push_back("the record's correct calls (" + std::to_string(s.correctCalls) +
                       ") disagree with the trial file (" + std::to_string(trialsMatched) + " trials matched)");
}

void NoteEarlyEnd(SessionResult& r, const char* unit) {
  const SessionData& s = r.data;
  const auto done = static_cast<std::int32_t>(r.trials.size());
  if (!s.trialsRead) return;  // its own warning says why
  if (done < s.planned)
    r.warnings.push_back("the session ended after " + std::to_string(done) + " of " + std::to_string(s.planned) + " " +
                         unit);
  else if (done > s.planned)
    r.warnings.push_back(std::to_string(done) + " " + unit + " recorded, " + std::to_string(s.planned) + " planned");
}

void AnalyseCards(SessionResult& r, BinomialCache& cache) {
  const SessionData& s = r.data;
  const auto rawCards = RawCardsPerSet(s);
  const auto rawMatches = RawMatchesPerSet(s);
  std::int64_t n = 0, hits = 0;
  std::vector<std::int64_t> perSet;
  double running = 0;
  for (const TrialLine& line : s.lines) {
    const std::int32_t set = line.f[2];
    if (line.f[5] != 5 || line.f[6] != kCardsPerSet) {
      r.warnings.push_back("set " + std::to_string(set) + " does not end in 5 and 25 as a set of cards does; left out");
      continue;
    }
    const std::int64_t matches = static_cast<std::int64_t>(line.f[3]) + 5;
    std::int64_t cards = kCardsPerSet;
    if (s.rawRead) {
      auto it = rawCards.find(set);
      cards = it == rawCards.end() ? 0 : std::min<std::int64_t>(it->second, kCardsPerSet);
    }
    if (matches < 0 || matches > cards) {
      r.warnings.push_back("set " + std::to_string(set) + " claims " + std::to_string(matches) + " matches of " +
                           std::to_string(cards) + " cards; left out");
      continue;
    }
    if (cards < kCardsPerSet)
      r.warnings.push_back("set " + std::to_string(set) + " was cut short: " + std::to_string(cards) +
                           " cards called (raw data)");
    if (auto it = rawMatches.find(set); s.rawRead && it != rawMatches.end() && it->second != matches)
      r.warnings.push_back("set " + std::to_string(set) + ": the raw data count " + std::to_string(it->second) +
                           " matches, the trial file " + std::to_string(matches));
    const double deviation = static_cast<double>(matches) - static_cast<double>(cards) / kCardChoices;
    running += deviation;
    r.trials.push_back({set, 0, deviation, running, cards, matches});
    perSet.push_back(matches);
    n += cards;
    hits += matches;
  }
  NoteEarlyEnd(r, "sets");
  if (!s.rawRead && static_cast<std::int32_t>(r.trials.size()) < s.planned && !r.trials.empty())
    r.warnings.push_back("no raw data to tell how many cards the last set had: counted as 25");
  CheckCardCalls(r, perSet);
  r.stats = cache.Get(hits, n, kCardChoices);
}

// Psychokinesis and baseline lines: the trial sum (field 3) of f6 flips.
bool FlipLineIsSound(const TrialLine& line, bool aimed) {
  const std::int64_t sum = line.f[3], flips = line.f[6];
  if (flips < 1 || std::llabs(sum) > flips || (flips + sum) % 2 != 0) return false;
  return aimed ? line.f[5] == 1 || line.f[5] == -1 : true;
}

void AnalyseKinesis(SessionResult& r, BinomialCache& cache) {
  const SessionData& s = r.data;
  std::int64_t n[2] = {}, hits[2] = {};  // [0] HIGH, [1] LOW
  KinesisResult k;
  double running = 0;
  for (const TrialLine& line : s.lines) {
    if (!FlipLineIsSound(line, true)) {
      r.warnings.push_back("trial " + std::to_string(line.f[2]) +
                           " does not hold a trial sum of its flips and a HIGH or LOW target; left out");
      continue;
    }
    const int target = line.f[5];
    const std::int64_t flips = line.f[6], aimed = (flips + target * static_cast<std::int64_t>(line.f[3])) / 2;
    const double deviation = static_cast<double>(aimed) - static_cast<double>(flips) / kFlipChoices;
    running += deviation;
    r.trials.push_back({line.f[2], target, deviation, running, flips, aimed});
    const int side = target == 1 ? 0 : 1;
    n[side] += flips;
    hits[side] += aimed;
    ++k.trialsDone;
    k.trialsMatched += (line.f[3] > 0) == (target == 1);
  }
  NoteEarlyEnd(r, "trials");
  CheckKinesisCalls(r, k.trialsMatched);
  k.pTrials = cache.Get(k.trialsMatched, k.trialsDone, kFlipChoices).pExact;
  k.high = cache.Get(hits[0], n[0], kFlipChoices);
  k.low = cache.Get(hits[1], n[1], kFlipChoices);
  r.kinesis = k;
  r.stats = cache.Get(hits[0] + hits[1], n[0] + n[1], kFlipChoices);
}

void AnalyseBaseline(SessionResult& r, BinomialCache& cache) {
  const SessionData& s = r.data;
  std::int64_t n = 0, ups = 0;
  double chi = 0, running = 0;
  for (const TrialLine& line : s.lines) {
    if (!FlipLineIsSound(line, false)) {
      r.warnings.push_back("trial " + std::to_string(line.f[2]) + " does not hold a trial sum of its flips; left out");
      continue;
    }
    const std::int64_t flips = line.f[6], up = (flips + line.f[3]) / 2;
    const double deviation = static_cast<double>(up) - static_cast<double>(flips) / kFlipChoices;
    running += deviation;
    r.trials.push_back({line.f[2], 0, deviation, running, flips, up});
    chi += static_cast<double>(line.f[3]) * line.f[3] / static_cast<double>(flips);
    n += flips;
    ups += up;
  }
  NoteEarlyEnd(r, "trials");
  r.chiSquare = ChiSquareTest(chi, static_cast<std::int64_t>(r.trials.size()));
  r.stats = cache.Get(ups, n, kFlipChoices);
}

struct Pool {
  std::int64_t n = 0, hits = 0;
  std::int64_t highN = 0, highHits = 0, lowN = 0, lowHits = 0, trialsDone = 0, trialsMatched = 0;
  bool hasDecoy = false;
  std::int64_t decoyN = 0, decoyHits = 0;
  double chi = 0;
  std::int64_t df = 0;
  std::vector<double> z;
  std::vector<std::int64_t> weights;

  void Add(const SessionResult& r) {
    n += r.stats.n;
    hits += r.stats.hits;
    if (r.decoy) {
      hasDecoy = true;
      decoyN += r.decoy->n;
      decoyHits += r.decoy->hits;
    }
    if (r.kinesis) {
      highN += r.kinesis->high.n;
      highHits += r.kinesis->high.hits;
      lowN += r.kinesis->low.n;
      lowHits += r.kinesis->low.hits;
      trialsDone += r.kinesis->trialsDone;
      trialsMatched += r.kinesis->trialsMatched;
    }
    if (r.chiSquare) {
      chi += r.chiSquare->value;
      df += r.chiSquare->df;
    }
    z.push_back(r.stats.z);
    weights.push_back(r.stats.n);
  }
};

int Choices(const std::string& test) { return IsCardTest(test) ? kCardChoices : kFlipChoices; }

KinesisResult PooledKinesis(const Pool& pool, BinomialCache& cache) {
  KinesisResult k;
  k.trialsDone = pool.trialsDone;
  k.trialsMatched = pool.trialsMatched;
  k.pTrials = cache.Get(k.trialsMatched, k.trialsDone, kFlipChoices).pExact;
  k.high = cache.Get(pool.highHits, pool.highN, kFlipChoices);
  k.low = cache.Get(pool.lowHits, pool.lowN, kFlipChoices);
  return k;
}

OverallResult PoolOverall(const std::string& test, const Pool& pool, int subjects, BinomialCache& cache) {
  OverallResult o;
  o.test = test;
  o.sessions = static_cast<int>(pool.z.size());
  o.subjects = subjects;
  o.stats = cache.Get(pool.hits, pool.n, Choices(test));
  o.stoufferZ = StoufferZ(pool.z, pool.weights);
  o.pStouffer = NormalUpper(o.stoufferZ);
  if (pool.hasDecoy) o.decoy = cache.Get(pool.decoyHits, pool.decoyN, Choices(test));
  return o;
}

SubjectResult PoolSubject(const Report& report, const std::string& code, const std::string& test,
                          std::vector<std::size_t> members, int leftOut, BinomialCache& cache) {
  SubjectResult g;
  g.code = code;
  g.test = test;
  g.leftOut = leftOut;
  std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
    const SessionData &x = report.sessions[a].data, &y = report.sessions[b].data;
    return std::tie(x.date, x.time, x.record) < std::tie(y.date, y.time, y.record);
  });
  g.sessions = members;
  Pool pool;
  for (std::size_t i : members) {
    const SessionResult& r = report.sessions[i];
    pool.Add(r);
    if (!r.data.subject.empty()) g.name = r.data.subject;
    if (!r.data.date.empty()) {
      if (g.firstDate.empty()) g.firstDate = r.data.date;
      g.lastDate = r.data.date;
    }
    g.significant += r.stats.pExact < kSignificance;
    g.significantHolm += r.pHolm < kSignificance;
  }
  g.stats = cache.Get(pool.hits, pool.n, Choices(test));
  g.stoufferZ = StoufferZ(pool.z, pool.weights);
  g.pStouffer = NormalUpper(g.stoufferZ);
  if (pool.hasDecoy) g.decoy = cache.Get(pool.decoyHits, pool.decoyN, Choices(test));
  if (test == "KN") g.kinesis = PooledKinesis(pool, cache);
  if (test == "BL") g.chiSquare = ChiSquareTest(pool.chi, pool.df);
  return g;
}

// Holm over the sessions of one subject and test that have attempts.
void AdjustWithHolm(Report& report, const std::vector<std::size_t>& members) {
  std::vector<std::size_t> tested;
  std::vector<double> p;
  for (std::size_t i : members) {
    report.sessions[i].pHolm = std::numeric_limits<double>::quiet_NaN();
    if (report.sessions[i].stats.n > 0) {
      tested.push_back(i);
      p.push_back(report.sessions[i].stats.pExact);
    }
  }
  const std::vector<double> adjusted = HolmAdjusted(p);
  for (std::size_t j = 0; j < tested.size(); ++j) report.sessions[tested[j]].pHolm = adjusted[j];
}

std::size_t TestRank(const std::string& test) {
  return static_cast<std::size_t>(std::find(kAllTests.begin(), kAllTests.end(), test) - kAllTests.begin());
}

}  // namespace

std::string UnitName(const std::string& test) { return IsCardTest(test) ? "cards" : "flips"; }

SessionResult AnalyseSession(SessionData data, BinomialCache& cache) {
  SessionResult r;
  r.data = std::move(data);
  r.warnings = std::move(r.data.warnings);
  r.data.warnings.clear();
  if (IsCardTest(r.data.test)) {
    AnalyseCards(r, cache);
  } else if (r.data.test == "KN") {
    AnalyseKinesis(r, cache);
  } else {
    AnalyseBaseline(r, cache);
  }
  if (r.data.decoy) r.decoy = cache.Get(r.data.decoy->hits, r.data.decoy->n, Choices(r.data.test));
  return r;
}

Report Analyse(DirectoryData data, const Selection& selection) {
  Report report;
  report.dataPath = data.dataPath;
  report.selection = selection;
  report.warnings = std::move(data.warnings);
  BinomialCache cache;
  report.sessions.reserve(data.sessions.size());
  std::map<std::pair<std::string, std::size_t>, std::vector<std::size_t>> groups;  // (code, test rank)
  for (SessionData& s : data.sessions) {
    if (const std::size_t rank = TestRank(s.test); rank < kAllTests.size())
      groups[{s.code, rank}].push_back(report.sessions.size());
    report.sessions.push_back(AnalyseSession(std::move(s), cache));
  }
  std::map<std::string, Pool> overall;
  std::map<std::string, std::set<std::string>> overallSubjects;
  for (auto& [key, members] : groups) {
    const std::string& test = kAllTests[key.second];
    AdjustWithHolm(report, members);
    auto left = data.leftOut.find({key.first, test});
    report.subjects.push_back(
        PoolSubject(report, key.first, test, members, left == data.leftOut.end() ? 0 : left->second, cache));
    for (std::size_t i : members) overall[test].Add(report.sessions[i]);
    overallSubjects[test].insert(key.first);
  }
  for (const std::string& test : kAllTests) {
    if (auto it = overall.find(test); it != overall.end())
      report.overall.push_back(PoolOverall(test, it->second, static_cast<int>(overallSubjects[test].size()), cache));
  }
  return report;
}

}  // namespace report
