// The statistics against values worked out by hand or by brute force:
// the binomial terms are summed one by one here, the Bayes factors are
// integrated numerically over the prior, none of it through the library's
// incomplete beta functions.
#include "report/stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

// The Bayes factor as the mean likelihood ratio over a Beta(a, b) prior,
// by the midpoint rule on a fine grid.
double IntegratedFactor(long long n, long long hits, double p, double a, double b) {
  const int steps = 200000;
  const double logNorm = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b);
  const double logChance = hits * std::log(p) + (n - hits) * std::log1p(-p);
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    const double t = (i + 0.5) / steps;
    sum += std::exp(logNorm + (a - 1) * std::log(t) + (b - 1) * std::log1p(-t) + hits * std::log(t) +
                    (n - hits) * std::log1p(-t) - logChance);
  }
  return sum / steps;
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

TEST(Binomial, BayesFactorsEqualTheIntegralOverTheirPrior) {
  struct Case {
    long long n, hits;
    int choices;
  };
  for (const Case& c : std::vector<Case>{{25, 9, 5}, {100, 20, 5}, {500, 270, 2}, {1000, 500, 2}, {75, 8, 5}}) {
    SCOPED_TRACE(testing::Message() << c.hits << " of " << c.n);
    const double p = 1.0 / c.choices;
    const BinomialStats s = Binomial(c.hits, c.n, c.choices);
    const double uniform = IntegratedFactor(c.n, c.hits, p, 1, 1);
    const double small = IntegratedFactor(c.n, c.hits, p, 100 * p, 100 * (1 - p));
    EXPECT_NEAR(s.bf10Uniform, uniform, 1e-6 * uniform);
    EXPECT_NEAR(s.bf10Small, small, 1e-6 * small);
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

TEST(Pooling, StoufferWeightsBySquareRootOfAttempts) {
  EXPECT_DOUBLE_EQ(report::StoufferZ({2.0, 0.0}, {25, 75}), 1.0);  // (5 * 2 + 0) / 10
  EXPECT_DOUBLE_EQ(report::StoufferZ({1.0, 1.0}, {16, 16}), std::sqrt(2.0));
  EXPECT_TRUE(std::isnan(report::StoufferZ({}, {})));
  // A session without a critical ratio adds neither its z nor its weight.
  EXPECT_DOUBLE_EQ(report::StoufferZ({2.0, std::nan("")}, {25, 75}), 2.0);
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
