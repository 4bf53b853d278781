// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics against values worked out by hand or by brute force:
// the binomial terms are summed one by one here, the Bayes factors are
// integrated numerically over the prior, none of it through the library's
// incomplete beta functions.
#include "report/stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using report::Binomial;
using report::BinomialStats;

// P(X = k) for n attempts with chance p, from log-gamma.
long double Term(long long n, long long k, long double p) {
  return std::exp(std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L) + k * std::log(p) +
                  (n - k) * std::log1p(-p));
}

struct BruteForce {
  long double atLeast = 0, atMost = 0, twoSided = 0, mid = 0;
};

BruteForce Sum(long long n, long long hits, long double p) {
  BruteForce b;
  const long double observed = Term(n, hits, p);
  for (long long k = 0; k <= n; ++k) {
    const long double t = Term(n, k, p);
    if (k >= hits) b.atLeast += t;
    if (k <= hits) b.atMost += t;
    if (k > hits) b.mid += t;
    if (t <= observed * (1 + 1e-7L)) b.twoSided += t;
  }
  b.mid += observed / 2;
  return b;
}

// The Bayes factor as the mean likelihood ratio over a Beta(a, b) prior
// kept on [lo, hi] and renormalised there, by the midpoint rule on a fine
// grid: the prior's mass on the side is integrated too, not taken from the
// incomplete beta function.
double IntegratedFactor(long long n, long long hits, double p, double a, double b, double lo = 0, double hi = 1) {
  const int steps = 400000;
  const double logChance = hits * std::log(p) + (n - hits) * std::log1p(-p);
  double sum = 0, mass = 0;
  for (int i = 0; i < steps; ++i) {
    const double t = lo + (hi - lo) * (i + 0.5) / steps;
    const double logPrior =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + (a - 1) * std::log(t) + (b - 1) * std::log1p(-t);
    mass += std::exp(logPrior);
    sum += std::exp(logPrior + hits * std::log(t) + (n - hits) * std::log1p(-t) - logChance);
  }
  return sum / mass;
}
// The worked numbers: 25 cards with 9 hits, and 100 trials of 501 flips
// with 25,250 in the aimed direction, each to the digits given.
TEST(Binomial, WorkedNumbers) {
  struct Case {
    const char* what;
    std::int64_t hits, n;
    int choices;
    double BinomialStats::*field;
    double expected, tolerance;
  };
  const std::vector<Case> cases = {
      {"P(X >= 9)", 9, 25, 5, &BinomialStats::pExact, 0.0468, 5e-5},
      {"mid-p", 9, 25, 5, &BinomialStats::pMid, 0.0321, 5e-5},
      {"two-sided", 9, 25, 5, &BinomialStats::pTwoSided, 0.0742, 5e-5},
      {"critical ratio", 9, 25, 5, &BinomialStats::z, 2.00, 5e-3},
      {"corrected critical ratio", 9, 25, 5, &BinomialStats::zCorrected, 1.75, 5e-3},
      // At chance the correction leaves nothing: |5 - 5| - 1/2 is below 0.
      {"corrected critical ratio at chance", 5, 25, 5, &BinomialStats::zCorrected, 0.0, 1e-15},
      // P(7) / P(6) = (28 / 7) (1/5 / 4/5) = 1: the two modes are equally
      // likely, so every count is at most as likely as 6 hits.
      {"two-sided at one of two equal modes", 6, 34, 5, &BinomialStats::pTwoSided, 1.0, 1e-12},
      {"z / sqrt(N)", 9, 25, 5, &BinomialStats::es, 0.40, 5e-3},
      {"pi", 9, 25, 5, &BinomialStats::pi, 0.692, 5e-4},
      {"BF10 uniform", 9, 25, 5, &BinomialStats::bf10Uniform, 1.31, 5e-3},
      {"interval low", 9, 25, 5, &BinomialStats::ciLow, 0.180, 5e-4},
      {"interval high", 9, 25, 5, &BinomialStats::ciHigh, 0.575, 5e-4},
      {"hit rate", 9, 25, 5, &BinomialStats::hitRate, 0.36, 1e-12},
      {"expected", 9, 25, 5, &BinomialStats::expected, 5.0, 1e-12},
      {"z of 25,250 aimed flips", 25250, 50100, 2, &BinomialStats::z, 1.787, 5e-4},
      {"exact p of 25,250 aimed flips", 25250, 50100, 2, &BinomialStats::pExact, 0.0373, 5e-5},
      {"pi of two choices is the hit rate", 25250, 50100, 2, &BinomialStats::pi, 25250.0 / 50100, 1e-15},
  };
  for (const Case& c : cases) {
    const BinomialStats s = Binomial(c.hits, c.n, c.choices);
    EXPECT_NEAR(s.*c.field, c.expected, c.tolerance) << c.what;
  }
  EXPECT_NEAR(report::NormalUpper(Binomial(25250, 50100, 2).z), 0.0370, 5e-5) << "normal p of 25,250 aimed flips";
}

// Every tail against the sum of its terms, across small and large n, both
// chances, hits below, at and above chance and at the ends.
TEST(Binomial, TailsEqualTheSumOfTheirTerms) {
  struct Case {
    long long n, hits;
    int choices;
  };
  const std::vector<Case> cases = {{1, 0, 2},      {1, 1, 2},       {25, 0, 5},      {25, 5, 5},   {25, 25, 5},
                                   {25, 1, 5},     {100, 50, 2},    {100, 61, 2},    {100, 39, 2}, {2000, 430, 5},
                                   {2000, 371, 5}, {5010, 2600, 2}, {5010, 2410, 2}, {7, 3, 2},    {300, 60, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hits << " of " << c.n << ", 1/" << c.choices);
    const BinomialStats s = Binomial(c.hits, c.n, c.choices);
    const BruteForce b = Sum(c.n, c.hits, 1.0L / c.choices);
    auto near = [](double got, long double want) { EXPECT_NEAR(got, static_cast<double>(want), 1e-9 + 1e-7 * want); };
    near(s.pExact, b.atLeast);
    near(s.pMissing, b.atMost);
    near(s.pMid, b.mid);
    near(s.pTwoSided, std::min(1.0L, b.twoSided));
  }
}

// Every named prior against the integral over it, on its side of chance.
TEST(Binomial, BayesFactorsEqualTheIntegralOverTheirPrior) {
  struct Case {
    long long n, hits;
    int choices;
  };
  for (const Case& c : std::vector<Case>{{25, 9, 5}, {100, 20, 5}, {500, 270, 2}, {1000, 500, 2}, {75, 8, 5}}) {
    const double p = 1.0 / c.choices;
    const BinomialStats s = Binomial(c.hits, c.n, c.choices, report::ReplicationPrior(30, 100));
    const auto priors = report::StandardPriors(c.choices, report::ReplicationPrior(30, 100));
    ASSERT_EQ(s.bf10.size(), priors.size());
    for (std::size_t k = 0; k < priors.size(); ++k) {
      SCOPED_TRACE(testing::Message() << c.hits << " of " << c.n << ", " << priors[k].name);
      const double lo = priors[k].side == report::PriorSide::kHitting ? p : 0;
      const double hi = priors[k].side == report::PriorSide::kMissing ? p : 1;
      const double want = IntegratedFactor(c.n, c.hits, p, priors[k].a, priors[k].b, lo, hi);
      EXPECT_NEAR(s.bf10[k], want, 1e-5 * want);
    }
    EXPECT_EQ(s.bf10Uniform, s.bf10[0]);
    EXPECT_EQ(s.bf10Small, s.bf10[3]);
  }
}

// The priors by name and shape: the small-effect prior is scaled to each
// kind of test (sd 0.04 for cards, 0.005 for flips: Beta(50,50), sd 0.05,
// was wider than the effects claimed for flips), the replication prior is
// Beta(1 + hits, 1 + misses).
TEST(Binomial, PriorsAreNamedAndScaledToTheirTest) {
  const auto cards = report::StandardPriors(5, std::nullopt), flips = report::StandardPriors(2, std::nullopt);
  std::vector<std::string> names;
  for (const auto& prior : cards) names.push_back(prior.name);
  EXPECT_EQ(names, (std::vector<std::string>{"uniform", "uniform-hitting", "uniform-missing", "small-effect",
                                             "small-effect-hitting", "small-effect-missing"}));
  const auto sd = [](const report::BetaPrior& b) {
    return std::sqrt(b.a * b.b / ((b.a + b.b) * (b.a + b.b) * (b.a + b.b + 1)));
  };
  EXPECT_DOUBLE_EQ(cards[3].a, 20);
  EXPECT_DOUBLE_EQ(cards[3].b, 80);
  EXPECT_NEAR(sd(cards[3]), 0.04, 2e-4);
  EXPECT_DOUBLE_EQ(flips[3].a, 5000);
  EXPECT_NEAR(sd(flips[3]), 0.005, 1e-6);
  const report::BetaPrior r = report::ReplicationPrior(9, 25);
  EXPECT_EQ(r.name, "replication");
  EXPECT_DOUBLE_EQ(r.a, 10);
  EXPECT_DOUBLE_EQ(r.b, 17);
  EXPECT_EQ(report::StandardPriors(5, r).back().name, "replication");
}

// 9 of 25 cards: uniform on both sides 1.31, on the hitting side 1.595.
TEST(Binomial, UniformPriorOnTheHittingSideOfNineOfTwentyFive) {
  const double want = IntegratedFactor(25, 9, 0.2, 1, 1, 0.2, 1);
  EXPECT_NEAR(want, 1.595, 5e-4);
  EXPECT_NEAR(report::BayesFactor10(9, 25, 0.2, {"uniform-hitting", 1, 1, report::PriorSide::kHitting}), want,
              1e-6 * want);
  EXPECT_TRUE(std::isnan(report::BayesFactor10(0, 0, 0.2, {})));
}

// The curve runs over widths from 0.001 to 0.2 and meets the small-effect
// prior where their widths agree.
TEST(Binomial, RobustnessCurveOverPriorWidths) {
  const auto curve = report::RobustnessCurve(270, 500, 0.5, report::PriorSide::kHitting);
  ASSERT_EQ(curve.size(), 8u);
  EXPECT_DOUBLE_EQ(curve.front().sd, 0.001);
  EXPECT_DOUBLE_EQ(curve.back().sd, 0.2);
  for (const auto& point : curve) {
    SCOPED_TRACE(point.sd);
    const double want = IntegratedFactor(500, 270, 0.5, point.a, point.b, 0.5, 1);
    EXPECT_NEAR(point.bf10, want, 1e-5 * want);
    EXPECT_NEAR(point.a / (point.a + point.b), 0.5, 1e-12);
  }
}

TEST(Binomial, IntervalEndsLeaveTwoAndAHalfPerCentEachSide) {
  for (long long hits : {1LL, 9LL, 24LL}) {
    const BinomialStats s = Binomial(hits, 25, 5);
    long double above = 0, below = 0;  // P(X >= hits | low), P(X <= hits | high)
    for (long long k = 0; k <= 25; ++k) {
      if (k >= hits) above += Term(25, k, s.ciLow);
      if (k <= hits) below += Term(25, k, s.ciHigh);
    }
    EXPECT_NEAR(static_cast<double>(above), 0.025, 1e-9) << hits;
    EXPECT_NEAR(static_cast<double>(below), 0.025, 1e-9) << hits;
  }
  const BinomialStats none = Binomial(0, 25, 5), all = Binomial(25, 25, 5);
  EXPECT_EQ(none.ciLow, 0.0);
  EXPECT_NEAR(none.ciHigh, 1 - std::pow(0.025, 1.0 / 25), 1e-12);
  EXPECT_EQ(all.ciHigh, 1.0);
}

TEST(Binomial, NoAttemptsHaveNoStatistics) {
  const BinomialStats s = Binomial(0, 0, 2);
  EXPECT_TRUE(std::isnan(s.pExact));
  EXPECT_TRUE(std::isnan(s.z));
  EXPECT_TRUE(std::isnan(s.hitRate));
}

// Tails for 10^8 flips: exact, and quick enough for a report of thousands
// of sessions (the bench measures the time; here it must only finish).
TEST(Binomial, HundredMillionFlipsAgreeWithTheNormalTail) {
  const long long n = 100000000, hits = n / 2 + 20000;  // z = 4
  const BinomialStats s = Binomial(hits, n, 2);
  EXPECT_NEAR(s.z, 4.0, 1e-12);
  // Continuity-corrected normal tail; the binomial's skew is nil at p = 1/2,
  // so they agree to well within a per cent.
  const double normal = report::NormalUpper((hits - 0.5 - n / 2.0) / std::sqrt(n / 4.0));
  EXPECT_NEAR(s.pExact, normal, 1e-3 * normal);
  EXPECT_NEAR(s.pExact + s.pMissing - 1, Term(n, hits, 0.5L), 1e-12);
  EXPECT_NEAR(s.pTwoSided, 2 * s.pExact - Term(n, hits, 0.5L), 1e-3 * s.pTwoSided);
}

// Weighted by sqrt(N), Stouffer's Z of z = 2 on 25 cards (9 hits) and z = 0
// on 75 (15 hits) was (5 * 2 + 0) / 10 = 1, the pooled critical ratio of 24
// of 100 itself: no second piece of evidence. Sessions weighted alike give
// (2 + 0) / sqrt(2).
TEST(Pooling, StoufferWeighsSessionsAlike) {
  EXPECT_DOUBLE_EQ(report::StoufferZ({2.0, 0.0}), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(report::StoufferZ({1.0, 1.0, 1.0, 1.0}), 2.0);
  EXPECT_DOUBLE_EQ(report::StoufferZ({1.0, std::nan("")}), 1.0);  // a session without attempts counts not
  EXPECT_TRUE(std::isnan(report::StoufferZ({})));
  // The pooled critical ratio of 9 of 25 and 15 of 75 cards: (24 - 20) / 4 = 1,
  // what the old weighting gave; the equal weights give sqrt(2).
  EXPECT_DOUBLE_EQ(Binomial(24, 100, 5).z, 1.0);
  EXPECT_NE(report::StoufferZ({Binomial(9, 25, 5).z, Binomial(15, 75, 5).z}), Binomial(24, 100, 5).z);
}

TEST(Pooling, HolmStepsDownAndStaysMonotone) {
  // Sorted: 0.005 x 4 = 0.02, 0.01 x 3 = 0.03, 0.03 x 2 = 0.06, 0.04 x 1 = 0.04 -> 0.06.
  const std::vector<double> adjusted = report::HolmAdjusted({0.01, 0.04, 0.03, 0.005});
  ASSERT_EQ(adjusted.size(), 4u);
  EXPECT_NEAR(adjusted[0], 0.03, 1e-15);
  EXPECT_NEAR(adjusted[1], 0.06, 1e-15);
  EXPECT_NEAR(adjusted[2], 0.06, 1e-15);
  EXPECT_NEAR(adjusted[3], 0.02, 1e-15);
  EXPECT_EQ(report::HolmAdjusted({0.5, 0.9})[1], 1.0);  // capped at 1
}

TEST(Pooling, ChiSquareTailsOfTwoDegrees) {
  // With two degrees of freedom P(X >= x) = exp(-x / 2).
  const report::ChiSquare c = report::ChiSquareTest(2.0, 2);
  EXPECT_NEAR(c.p, std::exp(-1.0), 1e-12);
  EXPECT_NEAR(c.pLower, 1 - std::exp(-1.0), 1e-12);
}

}  // namespace
