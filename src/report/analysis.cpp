// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#ifndef VESP_VERSION
#define VESP_VERSION "unknown"
#endif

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
  double running = 0;
  std::vector<std::int64_t> flips, sums;
  for (const TrialLine& line : s.lines) {
    if (!FlipLineIsSound(line, false)) {
      r.warnings.push_back("trial " + std::to_string(line.f[2]) + " does not hold a trial sum of its flips; left out");
      continue;
    }
    const std::int64_t trialFlips = line.f[6], up = (trialFlips + line.f[3]) / 2;
    const double deviation = static_cast<double>(up) - static_cast<double>(trialFlips) / kFlipChoices;
    running += deviation;
    r.trials.push_back({line.f[2], 0, deviation, running, trialFlips, up});
    flips.push_back(line.f[6]);
    sums.push_back(line.f[3]);
    n += line.f[6];
    ups += up;
  }
  NoteEarlyEnd(r, "trials");
  r.dispersion = DispersionTest(flips, sums);
  r.stats = cache.Get(ups, n, kFlipChoices);
}

std::size_t TestRank(const std::string& test) {
  return static_cast<std::size_t>(std::find(kAllTests.begin(), kAllTests.end(), test) - kAllTests.begin());
}

int Choices(const std::string& test) { return IsCardTest(test) ? kCardChoices : kFlipChoices; }

// Sessions and groups of more than this many flips per trial get no histogram.
constexpr std::int64_t kLargestHistogram = 5000;

// The counts of one group's sessions added up.
struct Pool {
  std::int64_t n = 0, hits = 0;
  std::int64_t highN = 0, highHits = 0, lowN = 0, lowHits = 0, trialsDone = 0, trialsMatched = 0;
  std::vector<std::int64_t> flips, sums;  // baseline trials
  bool hasDecoy = false;
  std::int64_t decoyN = 0, decoyHits = 0;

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
    if (r.dispersion) {
      for (const TrialPoint& t : r.trials) {
        flips.push_back(t.flips);
        sums.push_back(2 * t.hits - t.flips);
      }
    }
  }
};

KinesisResult PooledKinesis(const Pool& pool, BinomialCache& cache) {
  KinesisResult k;
  k.trialsDone = pool.trialsDone;
  k.trialsMatched = pool.trialsMatched;
  k.pTrials = cache.Get(k.trialsMatched, k.trialsDone, kFlipChoices).pExact;
  k.high = cache.Get(pool.highHits, pool.highN, kFlipChoices);
  k.low = cache.Get(pool.lowHits, pool.lowN, kFlipChoices);
  return k;
}

// A session that ended before its planned length: the journal's ending when
// it names one other than completed, else "open" (journalled, never closed)
// or "short" (no journal entry).
std::optional<StoppedSession> StoppedEarly(const SessionResult& r, std::size_t index) {
  const JournalFacts& j = r.data.journal;
  if (j.closed && j.ended != "completed") return StoppedSession{index, j.ended, j.detail};
  if (r.data.trialsRead && static_cast<std::int32_t>(r.trials.size()) < r.data.planned)
    return StoppedSession{index, j.journalled && !j.closed ? "open" : "short", ""};
  return std::nullopt;
}

Histogram HistogramOf(const Report& report, const std::vector<std::size_t>& members, const std::string& test) {
  Histogram h;
  std::map<std::int64_t, std::int64_t> sizes;
  for (const std::size_t i : members)
    for (const TrialPoint& t : report.sessions[i].trials) ++sizes[t.flips];
  h.chiSquare = h.p = std::numeric_limits<double>::quiet_NaN();
  if (sizes.empty()) return h;
  h.size = kCardsPerSet;
  if (!IsCardTest(test)) {
    h.size = std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
               return a.second < b.second;
             })->first;
  }
  if (h.size > kLargestHistogram) return h;
  h.counts.assign(static_cast<std::size_t>(h.size + 1), 0);
  for (const std::size_t i : members) {
    for (const TrialPoint& t : report.sessions[i].trials) {
      if (t.flips != h.size) {
        ++h.otherSize;
        continue;
      }
      ++h.counts[static_cast<std::size_t>(t.hits)];
      ++h.counted;
    }
  }
  h.expected = BinomialProbabilities(h.size, 1.0 / Choices(test));
  for (double& e : h.expected) e *= static_cast<double>(h.counted);
  const ChiSquare fit = GoodnessOfFit(h.counts, h.expected);
  if (fit.df > 0) {
    h.chiSquare = fit.value;
    h.df = static_cast<int>(fit.df);
    h.p = fit.p;
  }
  return h;
}

GroupFigures FiguresOf(const Report& report, const std::vector<std::size_t>& members, const std::string& test,
                       BinomialCache& cache) {
  GroupFigures f;
  Pool kept;
  std::vector<double> z;
  std::vector<EffectSize> effects;
  for (const std::size_t i : members) {
    const SessionResult& r = report.sessions[i];
    (r.stats.n > 0 ? f.sessionsWithData : f.sessionsWithoutData) += 1;
    if (auto stopped = StoppedEarly(r, i)) {
      f.stopped.push_back(*stopped);
    } else {
      kept.Add(r);
    }
    if (r.stats.n <= 0) continue;
    z.push_back(r.stats.z);
    effects.push_back({r.stats.es, 1 / std::sqrt(static_cast<double>(r.stats.n))});
    f.metaSessions.push_back(i);
  }
  const int choices = Choices(test);
  const double p0 = 1.0 / choices;
  f.withoutStopped = cache.Get(kept.hits, kept.n, choices);
  f.stoufferZ = StoufferZ(z);
  f.pStouffer = NormalUpper(f.stoufferZ);
  f.meta = Meta(effects);
  Pool all;
  for (const std::size_t i : members) all.Add(report.sessions[i]);
  if (!TwoSidedOnly(test)) {
    const double rate = IsCardTest(test) ? report.options.powerRateCards : report.options.powerRateFlips;
    f.power = Power{rate, AttemptsForPower(p0, rate), ExactPower(all.n, p0, rate)};
  }
  f.histogram = HistogramOf(report, members, test);
  f.robustness = RobustnessCurve(all.hits, all.n, p0, TwoSidedOnly(test) ? PriorSide::kBoth : report.options.side);
  if (all.hasDecoy) f.decoy = cache.Get(all.decoyHits, all.decoyN, choices);
  return f;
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
    if (!TwoSidedOnly(test)) {
      g.significant += r.stats.pExact < kSignificance;
      g.significantHolm += r.pHolm < kSignificance;
    }
  }
  g.stats = cache.Get(pool.hits, pool.n, Choices(test));
  g.figures = FiguresOf(report, g.sessions, test, cache);
  if (test == "KN") g.kinesis = PooledKinesis(pool, cache);
  if (test == "BL") g.dispersion = DispersionTest(pool.flips, pool.sums);
  return g;
}

// Holm over the sessions with attempts of one subject and test, all of
// them in the directory; NaN for the rest and for baseline runs.
void AdjustWithHolm(const std::vector<SessionResult*>& family, bool twoSidedOnly) {
  std::vector<SessionResult*> tested;
  std::vector<double> p;
  for (SessionResult* r : family) {
    r->pHolm = std::numeric_limits<double>::quiet_NaN();
    if (r->stats.n > 0 && !twoSidedOnly) {
      tested.push_back(r);
      p.push_back(r->stats.pExact);
    }
  }
  const std::vector<double> adjusted = HolmAdjusted(p);
  for (std::size_t j = 0; j < tested.size(); ++j) tested[j]->pHolm = adjusted[j];
}

// The bands of the sessions' plots: each over its planned length, the sets
// or trials not done taken as long as its last one.
void AddBoundaries(Report& report) {
  std::map<std::pair<std::vector<std::int64_t>, int>, SimultaneousBoundary> known;
  for (SessionResult& r : report.sessions) {
    if (r.trials.empty()) continue;
    std::vector<std::int64_t> looks;
    for (const TrialPoint& t : r.trials) looks.push_back(t.flips);
    while (looks.size() < static_cast<std::size_t>(std::max(r.data.planned, 0))) looks.push_back(looks.back());
    const int choices = Choices(r.data.test);
    auto key = std::make_pair(std::move(looks), choices);
    auto it = known.find(key);
    if (it == known.end()) it = known.emplace(key, FindBoundary(key.first, 1.0 / choices)).first;
    r.boundary = it->second;
  }
}

}  // namespace

std::string UnitName(const std::string& test) { return IsCardTest(test) ? "cards" : "flips"; }

bool TwoSidedOnly(const std::string& test) { return test == "BL"; }

const char* SideText(PriorSide side) {
  switch (side) {
    case PriorSide::kBoth: return "both";
    case PriorSide::kHitting: return "hitting";
    case PriorSide::kMissing: return "missing";
  }
  return "both";
}

PriorSide RobustnessSide(const Report& report, const std::string& test) {
  return TwoSidedOnly(test) ? PriorSide::kBoth : report.options.side;
}

const char* ReportVersion() { return VESP_VERSION; }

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
  if (r.data.decoy) {
    const int choices = Choices(r.data.test);
    r.decoy = cache.Get(r.data.decoy->hits, r.data.decoy->n, choices);
    for (const DecoyTally::Step& step : r.data.decoy->steps) {
      const double expected = static_cast<double>(step.n) / choices;
      r.decoyTrials.push_back({step.n, static_cast<double>(step.hits) - expected});
    }
  }
  return r;
}

Report Analyse(DirectoryData data, const Selection& selection, const AnalysisOptions& options) {
  Report report;
  report.dataPath = data.dataPath;
  report.selection = selection;
  report.options = options;
  report.warnings = std::move(data.warnings);
  BinomialCache cache(options.replication);
  using Key = std::pair<std::string, std::size_t>;  // (code, test rank)
  std::map<Key, std::vector<std::size_t>> groups;
  report.sessions.reserve(data.sessions.size());
  for (SessionData& s : data.sessions) {
    if (const std::size_t rank = TestRank(s.test); rank < kAllTests.size())
      groups[{s.code, rank}].push_back(report.sessions.size());
    report.sessions.push_back(AnalyseSession(std::move(s), cache));
  }
  std::vector<SessionResult> others;
  others.reserve(data.others.size());
  std::map<Key, std::vector<SessionResult*>> families;
  std::map<Key, std::string> names;
  for (SessionData& s : data.others) {
    if (TestRank(s.test) < kAllTests.size()) others.push_back(AnalyseSession(std::move(s), cache));
  }
  for (auto* list : {&report.sessions, &others}) {
    for (SessionResult& r : *list) {
      const Key key{r.data.code, TestRank(r.data.test)};
      if (key.second >= kAllTests.size()) continue;
      families[key].push_back(&r);
      if (!r.data.subject.empty()) names[key] = r.data.subject;
    }
  }
  // Holm within each group, then across the groups' pooled p values.
  std::vector<Key> tested;
  std::vector<double> pooled;
  for (const auto& [key, family] : families) {
    const std::string& test = kAllTests[key.second];
    AdjustWithHolm(family, TwoSidedOnly(test));
    if (TwoSidedOnly(test)) continue;
    std::int64_t n = 0, hits = 0;
    for (const SessionResult* r : family) {
      n += r->stats.n;
      hits += r->stats.hits;
    }
    if (n == 0) continue;
    tested.push_back(key);
    pooled.push_back(cache.Get(hits, n, Choices(test)).pExact);
  }
  const std::vector<double> acrossGroups = HolmAdjusted(pooled);
  report.groupFamily = static_cast<int>(tested.size());
  std::map<Key, std::pair<double, double>> groupP;
  for (std::size_t j = 0; j < tested.size(); ++j) groupP[tested[j]] = {pooled[j], acrossGroups[j]};

  std::map<std::string, std::vector<std::size_t>> overall;
  std::map<std::string, std::set<std::string>> overallSubjects;
  for (auto& [key, members] : groups) {
    const std::string& test = kAllTests[key.second];
    auto left = data.leftOut.find({key.first, test});
    SubjectResult g =
        PoolSubject(report, key.first, test, members, left == data.leftOut.end() ? 0 : left->second, cache);
    for (const SessionResult* r : families[key]) g.holmFamily += r->stats.n > 0 && !TwoSidedOnly(test);
    const auto p = groupP.find(key);
    g.pAllSessions = p == groupP.end() ? std::numeric_limits<double>::quiet_NaN() : p->second.first;
    g.pHolmGroups = p == groupP.end() ? std::numeric_limits<double>::quiet_NaN() : p->second.second;
    report.subjects.push_back(std::move(g));
    for (std::size_t i : members) {
      overall[test].push_back(i);
      if (report.sessions[i].stats.n > 0) overallSubjects[test].insert(key.first);
    }
  }
  for (const auto& [key, count] : data.leftOut) {
    const Key group{key.first, TestRank(key.second)};
    if (!groups.contains(group)) report.leftOutGroups.push_back({key.first, names[group], key.second, count});
  }
  for (const std::string& test : kAllTests) {
    const auto it = overall.find(test);
    if (it == overall.end()) continue;
    OverallResult o;
    o.test = test;
    o.sessions = static_cast<int>(it->second.size());
    o.subjects = static_cast<int>(overallSubjects[test].size());
    Pool pool;
    for (const std::size_t i : it->second) pool.Add(report.sessions[i]);
    o.stats = cache.Get(pool.hits, pool.n, Choices(test));
    o.figures = FiguresOf(report, it->second, test, cache);
    report.overall.push_back(std::move(o));
  }
  if (options.boundaries) AddBoundaries(report);
  return report;
}

}  // namespace report
