// SPDX-License-Identifier: GPL-3.0-or-later
// The three rules: a fixed test's exact p, Wald's SPRT and sequential
// Bayes factors, each decided on the counts of one planned look.
#include <algorithm>
#include <cmath>
#include <limits>

#include "confirm/confirm.h"
#include "report/analysis.h"
#include "report/directory.h"

namespace confirm {

namespace {

// A figure in the journal and the JSON: null where no double can hold it.
journal::Json Figure(double value) { return std::isfinite(value) ? journal::Json(value) : journal::Json(); }

// The report's prior of that name: its standard priors for the test's
// chance, and the replication prior of the protocol's earlier counts.
report::BetaPrior NamedPrior(const std::string& name, const study::Protocol& p) {
  // The count passed here, 2 for "KN" and 5 for any other test, has to agree with the one
  // DirectionalP hands to the exact test.
  const std::vector<report::BetaPrior> priors =
      report::StandardPriors(p.test == "KN" ? 2 : 5, report::ReplicationPrior(p.replicationHits, p.replicationTrials));
  for (const report::BetaPrior& prior : priors)
    if (prior.name == name) return prior;
  return priors.front();
}

// Without trials the rate is NaN, which Figure turns into null, so no division by zero reaches the
// JSON.
journal::Json CommonFigures(const study::Protocol& p, const Counts& c) {
  return {{"sessions", c.sessions},
          {"n", c.n},
          {"hits", c.hits},
          {"chance", p.Chance()},
          {"hitRate", Figure(c.n > 0 ? static_cast<double>(c.hits) / static_cast<double>(c.n) : std::nan(""))}};
}

}  // namespace

// A missing key or a non-object gives one shared null, so lookups can be chained without checks.
// Otherwise the reference points into the object and is valid only as long as that object lives.
const journal::Json& Member(const journal::Json& object, const std::string& key) {
  static const journal::Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// Both logs need alpha and beta strictly between 0 and 1. With alpha 0.05 and beta 0.2 the bounds
// are log 16 = 2.77 and log 0.2105 = -1.56.
SprtBounds WaldBounds(double alpha, double beta) {
  return {std::log((1 - beta) / alpha), std::log(beta / (1 - alpha))};
}

// Hits and misses each add their own log ratio, so 60 hits of 100 with p0 0.5 and p1 0.6 give
// 10.94 - 8.93 = 2.01, between the bounds of the example above. No trials give 0.
double LogLikelihoodRatio(std::int64_t hits, std::int64_t n, double p0, double p1) {
  const auto k = static_cast<double>(hits), m = static_cast<double>(n - hits);
  return k * std::log(p1 / p0) + m * std::log((1 - p1) / (1 - p0));
}

std::vector<report::BetaPrior> PriorsOf(const study::Protocol& protocol) {
  std::vector<report::BetaPrior> priors;
  for (const std::string& name : protocol.priors) priors.push_back(NamedPrior(name, protocol));
  return priors;
}

double DirectionalP(const study::Protocol& p, const Counts& c) {
  // NaN makes the fixed rule's comparison with alpha false and its journal figure null, so an
  // empty sample cannot come out significant.
  if (c.n <= 0) return std::nan("");
  const report::BinomialStats s = report::Binomial(c.hits, c.n, p.test == "KN" ? 2 : 5);
  switch (p.direction) {
    case study::Direction::kHitting: return s.pExact;
    case study::Direction::kMissing: return s.pMissing;
    case study::Direction::kTwoSided: return s.pTwoSided;
  }
  return s.pTwoSided;
}

// The flag for the last look changes just the outcome of an undecided sequential rule, from
// continue to complete; the figures do not depend on it.
RuleResult ApplyRule(const study::Protocol& p, const Counts& c, bool lastLook) {
  RuleResult r;
  r.figures = CommonFigures(p, c);
  const study::Decision undecided = lastLook ? study::Decision::kComplete : study::Decision::kContinue;
  switch (p.rule) {
    case study::Rule::kFixed: {
      const double pValue = DirectionalP(p, c);
      r.figures["p"] = Figure(pValue);
      r.figures["alpha"] = p.alpha;
      r.figures["significant"] = pValue <= p.alpha;
      r.decision = study::Decision::kComplete;
      break;
    }
    case study::Rule::kSprt: {
      const SprtBounds bounds = WaldBounds(p.alpha, p.beta);
      const double llr = LogLikelihoodRatio(c.hits, c.n, p.Chance(), p.p1);
      r.figures["p1"] = p.p1;
      r.figures["logLikelihoodRatio"] = Figure(llr);
      r.figures["logUpper"] = bounds.logUpper;
      r.figures["logLower"] = bounds.logLower;
      // Reaching a bound exactly already stops the test.
      r.decision = llr >= bounds.logUpper   ? study::Decision::kStopEffect
                   : llr <= bounds.logLower ? study::Decision::kStopChance
                                            : undecided;
      break;
    }
    case study::Rule::kSequentialBayes: {
      journal::Json factors = journal::Json::object();
      // The priors must agree: with bfUpper 10, factors of 12 and 8 leave the study undecided,
      // since one falls short.
      bool allAbove = true, allBelow = true;
      for (const report::BetaPrior& prior : PriorsOf(p)) {
        const double bf = report::BayesFactor10(c.hits, c.n, p.Chance(), prior);
        factors[prior.name] = Figure(bf);
        allAbove = allAbove && bf >= p.bfUpper;
        allBelow = allBelow && bf <= p.bfLower;
      }
      r.figures["bayesFactors"] = factors;
      r.figures["bfUpper"] = p.bfUpper;
      r.figures["bfLower"] = p.bfLower;
      r.decision = allAbove ? study::Decision::kStopEffect : allBelow ? study::Decision::kStopChance : undecided;
      break;
    }
  }
  return r;
}

std::map<std::int32_t, Counts> CountSessions(const std::string& dataPath) {
  pc::TextResult<report::DirectoryData> data =
      report::ReadDataDirectory(dataPath, report::Selection{}, report::ReadOptions{});
  // A directory that cannot be read gives an empty map, for which Sum still counts the sessions
  // but no trials.
  if (!data) return {};
  return CountSessions(std::move(*data));
}

// The data is taken by value because the analysis consumes it; a caller that still needs its own
// passes a copy.
std::map<std::int32_t, Counts> CountSessions(report::DirectoryData data) {
  std::map<std::int32_t, Counts> counts;
  const report::Report analysed = report::Analyse(std::move(data), report::Selection{});
  for (const report::SessionResult& s : analysed.sessions) {
    Counts& c = counts[s.data.record];
    c.sessions = 1;
    c.n = s.stats.n;
    c.hits = s.stats.hits;
    if (s.decoy) {
      c.decoySessions = 1;
      c.decoyN = s.decoy->n;
      c.decoyHits = s.decoy->hits;
    }
  }
  return counts;
}

// Moving the decoy numbers into the main fields lets ApplyRule run on them unchanged.
Counts DecoyCounts(const Counts& counts) {
  Counts decoys;
  decoys.sessions = counts.decoySessions;
  decoys.n = counts.decoyN;
  decoys.hits = counts.decoyHits;
  return decoys;
}

Counts& Counts::operator+=(const Counts& other) {
  sessions += other.sessions;
  n += other.n;
  hits += other.hits;
  decoySessions += other.decoySessions;
  decoyN += other.decoyN;
  decoyHits += other.decoyHits;
  return *this;
}

// A session of the records that has no files still counts as a session.
Counts Sum(const std::map<std::int32_t, Counts>& bySession, const std::vector<std::int32_t>& records) {
  // Records 1, 2 and 3 with files for 1 and 2 alone, 100 trials each, give 3 sessions and n = 200.
  // A record listed twice would be added twice.
  Counts total;
  for (std::int32_t record : records) {
    const auto it = bySession.find(record);
    if (it == bySession.end()) {
      ++total.sessions;
      continue;
    }
    total += it->second;
  }
  return total;
}

}  // namespace confirm
