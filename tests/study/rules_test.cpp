// SPDX-License-Identifier: GPL-3.0-or-later
// The rules' statistics and decisions against values worked out here: the
// Bayes factors by numerical integration, Wald's bounds from their
// definition, the exact p by summing the binomial terms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "confirm/confirm.h"

namespace {

// log of p^k (1-p)^(n-k) / (p0^k (1-p0)^(n-k)).
double LogRatio(double p, double p0, long k, long n) {
  return k * std::log(p / p0) + (n - k) * std::log((1 - p) / (1 - p0));
}

double BetaDensity(double p, double a, double b) {
  const double logB = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
  return std::exp((a - 1) * std::log(p) + (b - 1) * std::log1p(-p) - logB);
}

// Composite Simpson's rule of f on [lo, hi].
template <typename F>
double Simpson(F f, double lo, double hi, int intervals = 200000) {
  const double h = (hi - lo) / intervals;
  double sum = f(lo) + f(hi);
  for (int i = 1; i < intervals; ++i) sum += f(lo + i * h) * (i % 2 == 1 ? 4 : 2);
  return sum * h / 3;
}

// BF10 by integrating the likelihood ratio against the prior on its side.
double IntegratedBayesFactor(long k, long n, double p0, double a, double b, int side) {
  constexpr double kEdge = 1e-12;
  const double lo = side > 0 ? p0 : kEdge, hi = side < 0 ? p0 : 1 - kEdge;
  auto weighted = [&](double p) { return BetaDensity(p, a, b) * std::exp(LogRatio(p, p0, k, n)); };
  auto prior = [&](double p) { return BetaDensity(p, a, b); };
  return Simpson(weighted, lo, hi) / Simpson(prior, lo, hi);
}

study::Protocol CardProtocol(study::Rule rule) {
  study::Protocol p;
  p.test = "CL";
  p.rule = rule;
  p.looks = {1, 2};
  p.maxSessions = 2;
  return p;
}

TEST(BayesFactor, AgreesWithNumericalIntegration) {
  struct Case {
    long hits, n;
    double p0, a, b;
    report::PriorSide side;
  } cases[] = {
      {7, 25, 0.2, 1, 1, report::PriorSide::kBoth},         {12, 25, 0.2, 1, 1, report::PriorSide::kHitting},
      {3, 25, 0.2, 1, 1, report::PriorSide::kMissing},      {30, 100, 0.2, 20, 80, report::PriorSide::kBoth},
      {30, 100, 0.2, 20, 80, report::PriorSide::kHitting},  {10, 100, 0.2, 20, 80, report::PriorSide::kMissing},
      {25, 100, 0.2, 20, 80, report::PriorSide::kMissing},  {60, 100, 0.5, 1, 1, report::PriorSide::kHitting},
      {260, 500, 0.5, 50, 50, report::PriorSide::kHitting}, {55, 250, 0.2, 121, 381, report::PriorSide::kBoth},
      {0, 25, 0.2, 1, 1, report::PriorSide::kHitting},      {110, 500, 0.2, 1, 1, report::PriorSide::kHitting},
  };
  for (const Case& c : cases) {
    const int side = c.side == report::PriorSide::kHitting ? 1 : c.side == report::PriorSide::kMissing ? -1 : 0;
    const double expected = IntegratedBayesFactor(c.hits, c.n, c.p0, c.a, c.b, side);
    const double got = report::BayesFactor10(c.hits, c.n, c.p0, {"case", c.a, c.b, c.side});
    EXPECT_NEAR(got / expected, 1.0, 1e-6) << c.hits << "/" << c.n << " Beta(" << c.a << "," << c.b << ") side " << side
                                           << ": " << got << " vs " << expected;
  }
}

TEST(BayesFactor, PriorNamesGiveTheirBetas) {
  study::Protocol cards = CardProtocol(study::Rule::kSequentialBayes);
  cards.priors = {"uniform", "uniform-hitting", "small-effect", "small-effect-missing", "replication"};
  cards.replicationHits = 120;
  cards.replicationTrials = 500;
  const std::vector<report::BetaPrior> got = confirm::PriorsOf(cards);
  ASSERT_EQ(got.size(), 5u);
  struct Expected {
    double a, b;
    report::PriorSide side;
  } expected[] = {{1, 1, report::PriorSide::kBoth},
                  {1, 1, report::PriorSide::kHitting},
                  {20, 80, report::PriorSide::kBoth},
                  {20, 80, report::PriorSide::kMissing},
                  {121, 381, report::PriorSide::kBoth}};
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].name, cards.priors[k]);
    EXPECT_DOUBLE_EQ(got[k].a, expected[k].a) << got[k].name;
    EXPECT_DOUBLE_EQ(got[k].b, expected[k].b) << got[k].name;
    EXPECT_EQ(got[k].side, expected[k].side) << got[k].name;
  }
  study::Protocol flips = cards;
  flips.test = "KN";
  flips.priors = {"small-effect-hitting"};
  // The report's small effect for flips: Beta(5000, 5000), sd 0.005.
  EXPECT_DOUBLE_EQ(confirm::PriorsOf(flips)[0].a, 5000);
  EXPECT_DOUBLE_EQ(confirm::PriorsOf(flips)[0].b, 5000);
  EXPECT_EQ(confirm::PriorsOf(flips)[0].side, report::PriorSide::kHitting);
}

TEST(SequentialBayes, StopsOnlyWhenEveryPriorAgrees) {
  study::Protocol p = CardProtocol(study::Rule::kSequentialBayes);
  p.priors = {"uniform-hitting", "small-effect-hitting"};
  p.bfUpper = 10;
  p.bfLower = 0.1;
  for (long hits = 0; hits <= 60; ++hits) {
    const long n = 150;
    const double uniform = IntegratedBayesFactor(hits, n, 0.2, 1, 1, 1);
    const double small = IntegratedBayesFactor(hits, n, 0.2, 20, 80, 1);
    for (bool last : {false, true}) {
      const study::Decision expected = uniform >= 10 && small >= 10     ? study::Decision::kStopEffect
                                       : uniform <= 0.1 && small <= 0.1 ? study::Decision::kStopChance
                                       : last                           ? study::Decision::kComplete
                                                                        : study::Decision::kContinue;
      const confirm::RuleResult r = confirm::ApplyRule(p, {6, n, hits}, last);
      EXPECT_EQ(r.decision, expected) << hits << " hits, BF " << uniform << " and " << small;
      EXPECT_NEAR(r.figures["bayesFactors"]["uniform-hitting"].get<double>() / uniform, 1, 1e-6);
    }
  }
}

TEST(Sprt, DecidesAgainstWaldsBounds) {
  study::Protocol p = CardProtocol(study::Rule::kSprt);
  p.p1 = 0.3;
  p.alpha = 0.05;
  p.beta = 0.2;
  const double upper = (1 - 0.2) / 0.05, lower = 0.2 / (1 - 0.05);  // A = 16, B = 4/19
  int effect = 0, chance = 0, undecided = 0;
  for (long n : {25L, 50L, 100L}) {
    for (long hits = 0; hits <= n; ++hits) {
      const double ratio = std::pow(0.3 / 0.2, hits) * std::pow(0.7 / 0.8, n - hits);
      for (bool last : {false, true}) {
        const study::Decision expected = ratio >= upper   ? study::Decision::kStopEffect
                                         : ratio <= lower ? study::Decision::kStopChance
                                         : last           ? study::Decision::kComplete
                                                          : study::Decision::kContinue;
        const confirm::RuleResult r = confirm::ApplyRule(p, {1, n, hits}, last);
        EXPECT_EQ(r.decision, expected) << hits << " of " << n;
        EXPECT_NEAR(r.figures["logLikelihoodRatio"].get<double>(), std::log(ratio), 1e-9);
      }
      effect += ratio >= upper;
      chance += ratio <= lower;
      undecided += ratio > lower && ratio < upper;
    }
  }
  EXPECT_GT(effect, 0);
  EXPECT_GT(chance, 0);
  EXPECT_GT(undecided, 0);
  const confirm::RuleResult r = confirm::ApplyRule(p, {1, 25, 5}, false);
  EXPECT_DOUBLE_EQ(r.figures["logUpper"].get<double>(), std::log(16.0));
  EXPECT_DOUBLE_EQ(r.figures["logLower"].get<double>(), std::log(4.0 / 19.0));
}

// P(X >= k) (or <= k) of Binomial(n, p), summed term by term.
double Tail(long k, long n, double p, bool upper) {
  long double sum = 0;
  for (long j = 0; j <= n; ++j) {
    if (upper ? j < k : j > k) continue;
    const long double logTerm = std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) - std::lgamma(n - j + 1.0L) +
                                j * std::log((long double)p) + (n - j) * std::log1p(-(long double)p);
    sum += std::exp(logTerm);
  }
  return static_cast<double>(sum);
}

TEST(Fixed, ExactOneSidedPAtItsOneLook) {
  study::Protocol p = CardProtocol(study::Rule::kFixed);
  p.looks = {2};
  p.alpha = 0.05;
  for (long hits : {5L, 14L, 15L, 18L}) {
    const confirm::RuleResult r = confirm::ApplyRule(p, {2, 50, hits}, true);
    EXPECT_EQ(r.decision, study::Decision::kComplete);
    const double expected = Tail(hits, 50, 0.2, true);
    EXPECT_NEAR(r.figures["p"].get<double>(), expected, 1e-12);
    EXPECT_EQ(r.figures["significant"].get<bool>(), expected <= 0.05) << hits;
  }
  p.direction = study::Direction::kMissing;
  EXPECT_NEAR(confirm::ApplyRule(p, {2, 50, 4}, true).figures["p"].get<double>(), Tail(4, 50, 0.2, false), 1e-12);
}

}  // namespace
