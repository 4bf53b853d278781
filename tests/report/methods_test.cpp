// SPDX-License-Identifier: GPL-3.0-or-later
// The methods around the numbers against models of their own: the spread of
// baseline trials by enumerating every flip, the walk's simultaneous boundary
// by enumerating every outcome of its sets, the meta-analysis and Egger's
// regression worked by hand, power by summing binomial terms, and the fit of
// hits per set over merged bins.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "report/boundary.h"
#include "report/meta.h"
#include "report/stats.h"

namespace {

double Choose(int n, int k) { return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)); }

double Term(int n, int k, double p) { return Choose(n, k) * std::pow(p, k) * std::pow(1 - p, n - k); }

// Every sequence of trials x flips: the distribution of sum s_i^2 / f.
void SpreadByEnumeration(int trials, int flips, double observed, double& wider, double& narrower) {
  wider = narrower = 0;
  const long long sequences = 1LL << (trials * flips);
  for (long long bits = 0; bits < sequences; ++bits) {
    double value = 0;
    for (int t = 0; t < trials; ++t) {
      int sum = 0;
      for (int f = 0; f < flips; ++f) sum += (bits >> (t * flips + f)) & 1 ? 1 : -1;
      value += static_cast<double>(sum * sum) / flips;
    }
    const double p = 1.0 / static_cast<double>(sequences);
    if (value >= observed - 1e-9) wider += p;
    if (value <= observed + 1e-9) narrower += p;
  }
}

// With one flip per trial every trial's squared z is 1: the chi-square was
// 100 on 100 df whatever the flips. Now there is no test at all.
TEST(Dispersion, OneFlipPerTrialHasNoSpreadToTest) {
  const std::vector<std::int64_t> flips(100, 1);
  std::vector<std::int64_t> allUp(100, 1), mixed(100, 1);
  for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = -1;
  for (const auto& sums : {allUp, mixed}) {
    const report::Dispersion d = report::DispersionTest(flips, sums);
    EXPECT_EQ(d.method, report::DispersionMethod::kNone);
    EXPECT_DOUBLE_EQ(d.value, 100);
    EXPECT_TRUE(std::isnan(d.pTwoSided));
  }
}

// Three and five flips per trial: the exact tails against every sequence of
// flips, and the chi-square(1) approximation they replace far off.
TEST(Dispersion, ExactForFewFlipsPerTrial) {
  struct Case {
    int trials, flips;
    std::vector<std::int64_t> sums;
  };
  const std::vector<Case> cases = {{4, 3, {3, 1, -1, 3}}, {3, 5, {5, -3, 1}}, {4, 3, {1, 1, -1, 1}}, {2, 5, {1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trials << " trials of " << c.flips);
    const report::Dispersion d = report::DispersionTest(std::vector<std::int64_t>(c.sums.size(), c.flips), c.sums);
    ASSERT_EQ(d.method, report::DispersionMethod::kExact);
    double wider = 0, narrower = 0;
    SpreadByEnumeration(c.trials, c.flips, d.value, wider, narrower);
    EXPECT_NEAR(d.pWider, wider, 1e-12);
    EXPECT_NEAR(d.pNarrower, narrower, 1e-12);
    EXPECT_NEAR(d.pTwoSided, std::min(1.0, 2 * std::min(wider, narrower)), 1e-12);
  }
  // Four trials of 3 flips, none all alike: the least spread there can be,
  // P = (3/4)^4 = 0.316; chi-square(4) at 4/3 said 0.144 for it.
  const report::Dispersion low = report::DispersionTest({3, 3, 3, 3}, {1, 1, -1, 1});
  EXPECT_NEAR(low.pNarrower, std::pow(0.75, 4), 1e-12);
  EXPECT_NEAR(report::ChiSquareTest(4.0 / 3, 4).pLower, 0.144, 1e-3);
}

// Many flips per trial: the scaled chi-square has the exact mean (the trials)
// and variance (2 - 2/f per trial) and comes near chi-square(trials).
TEST(Dispersion, ScaledChiSquareForLongRuns) {
  const std::vector<std::int64_t> flips(100, 501);
  std::vector<std::int64_t> sums(100);
  for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = i % 2 ? 23 : -21;  // z^2 near 1 each
  const report::Dispersion d = report::DispersionTest(flips, sums);
  EXPECT_EQ(d.method, report::DispersionMethod::kScaledChiSquare);
  const report::ChiSquare plain = report::ChiSquareTest(d.value, 100);
  EXPECT_NEAR(d.pWider, plain.p, 2e-3);
  // Trials of unequal length are never convolved.
  EXPECT_EQ(report::DispersionTest({3, 5, 3}, {1, 1, 3}).method, report::DispersionMethod::kScaledChiSquare);
}

// The probability that the walk of sets leaves the band +-c sqrt(n p q) after
// some set, by enumerating every outcome of every set.
double CrossingByEnumeration(const std::vector<int>& sizes, double p, double c) {
  double crossed = 0;
  std::function<void(std::size_t, int, int, double)> walk = [&](std::size_t look, int n, int hits, double prob) {
    if (look == sizes.size()) return;
    for (int x = 0; x <= sizes[look]; ++x) {
      const int m = n + sizes[look], h = hits + x;
      const double q = prob * Term(sizes[look], x, p);
      if (std::fabs(h - m * p) >= c * std::sqrt(m * p * (1 - p))) {
        crossed += q;
      } else {
        walk(look + 1, m, h, q);
      }
    }
  };
  walk(0, 0, 0, 1.0);
  return crossed;
}

TEST(Boundary, CrossingProbabilityOfTheWalk) {
  struct Case {
    std::vector<int> sizes;
    double p;
  };
  const std::vector<Case> cases = {{{25, 25, 25}, 0.2}, {{5, 5, 5, 5}, 0.5}, {{25, 10}, 0.2}, {{11, 11, 11}, 0.5}};
  for (const Case& c : cases) {
    const std::vector<std::int64_t> looks(c.sizes.begin(), c.sizes.end());
    SCOPED_TRACE(testing::Message() << looks.size() << " looks of " << looks[0]);
    for (const double width : {1.5, 1.96, 2.3}) {
      EXPECT_NEAR(report::CrossingProbability(looks, c.p, width), CrossingByEnumeration(c.sizes, c.p, width), 1e-12)
          << width;
    }
    const report::SimultaneousBoundary b = report::FindBoundary(looks, c.p);
    EXPECT_LE(CrossingByEnumeration(c.sizes, c.p, b.c), 0.05);
    EXPECT_GT(CrossingByEnumeration(c.sizes, c.p, b.c - 2e-4), 0.05);  // the least such width
    EXPECT_NEAR(b.crossing, CrossingByEnumeration(c.sizes, c.p, b.c), 1e-12);
    EXPECT_NEAR(b.pointwise, CrossingByEnumeration(c.sizes, c.p, 1.959963984540054), 1e-12);
  }
}

// Ten sets of 25 cards: the pointwise envelope is crossed somewhere far more
// often than 5 %; the simultaneous band is wider than 1.96.
TEST(Boundary, PointwiseEnvelopeIsCrossedMoreOftenThanItsLevel) {
  const report::SimultaneousBoundary b = report::FindBoundary(std::vector<std::int64_t>(10, 25), 0.2);
  EXPECT_GT(b.pointwise, 0.1);
  EXPECT_GT(b.c, 2.2);
  EXPECT_LT(b.c, 2.9);
}

// Three sessions worked by hand: es 0.4, 0, -0.2 with se 0.2, 0.1, 0.1.
TEST(Meta, DerSimonianLairdByHand) {
  const std::vector<report::EffectSize> effects = {{0.4, 0.2}, {0.0, 0.1}, {-0.2, 0.1}};
  const report::MetaAnalysis m = report::Meta(effects);
  // Weights 25, 100, 100: fixed = (10 + 0 - 20) / 225.
  const double fixed = -10.0 / 225;
  EXPECT_NEAR(m.fixed, fixed, 1e-12);
  EXPECT_NEAR(m.fixedSe, 1 / std::sqrt(225.0), 1e-12);
  const double q = 25 * std::pow(0.4 - fixed, 2) + 100 * std::pow(fixed, 2) + 100 * std::pow(-0.2 - fixed, 2);
  EXPECT_NEAR(m.q, q, 1e-12);
  const double tau2 = (q - 2) / (225 - (625 + 10000 + 10000) / 225.0);
  EXPECT_NEAR(m.tau2, tau2, 1e-12);
  EXPECT_NEAR(m.i2, (q - 2) / q, 1e-12);
  double w = 0, sum = 0;
  for (const auto& e : effects) {
    w += 1 / (e.se * e.se + tau2);
    sum += e.es / (e.se * e.se + tau2);
  }
  EXPECT_NEAR(m.random, sum / w, 1e-12);
  EXPECT_NEAR(m.randomSe, 1 / std::sqrt(w), 1e-12);
  EXPECT_NEAR(m.randomLow, sum / w - 1.959963984540054 / std::sqrt(w), 1e-12);
  EXPECT_NEAR(m.pQ, std::exp(-q / 2), 1e-12);  // chi-square on 2 df
}

TEST(Meta, HomogeneousSessionsHaveNoBetweenVariance) {
  const report::MetaAnalysis m = report::Meta({{0.1, 0.2}, {0.1, 0.1}});
  EXPECT_EQ(m.tau2, 0);
  EXPECT_EQ(m.i2, 0);
  EXPECT_NEAR(m.random, 0.1, 1e-12);
  EXPECT_TRUE(std::isnan(m.pEgger));  // fewer than three
  EXPECT_TRUE(std::isnan(report::Meta({}).random));
  EXPECT_TRUE(std::isnan(report::Meta({{0.3, 0.1}}).tau2));
}

// Egger: y = es/se on x = 1/se for four sessions, least squares by hand;
// the t of the intercept on 2 df has P(T >= t) = (1 - t / sqrt(t^2 + 2)) / 2.
TEST(Meta, EggerInterceptByHand) {
  const std::vector<report::EffectSize> effects = {{0.5, 0.5}, {0.3, 0.25}, {0.1, 0.125}, {0.1, 0.1}};
  std::vector<double> x, y;
  for (const auto& e : effects) {
    x.push_back(1 / e.se);
    y.push_back(e.es / e.se);
  }
  const double mx = (x[0] + x[1] + x[2] + x[3]) / 4, my = (y[0] + y[1] + y[2] + y[3]) / 4;
  double sxx = 0, sxy = 0;
  for (int i = 0; i < 4; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  const double slope = sxy / sxx, intercept = my - slope * mx;
  double rss = 0;
  for (int i = 0; i < 4; ++i) rss += std::pow(y[i] - intercept - slope * x[i], 2);
  const double se = std::sqrt(rss / 2 * (0.25 + mx * mx / sxx)), t = intercept / se;
  const report::MetaAnalysis m = report::Meta(effects);
  EXPECT_NEAR(m.eggerIntercept, intercept, 1e-12);
  EXPECT_NEAR(m.eggerSe, se, 1e-12);
  EXPECT_NEAR(m.pEgger, 1 - std::fabs(t) / std::sqrt(t * t + 2), 1e-9);
}

// Power of the exact test: the critical count and the power summed term by term.
TEST(Power, ExactPowerAndAttemptsNeeded) {
  struct Case {
    int n;
    double p0, rate;
  };
  for (const Case& c : std::vector<Case>{{25, 0.2, 0.4}, {100, 0.2, 0.3}, {400, 0.5, 0.6}, {30, 0.5, 0.55}}) {
    SCOPED_TRACE(testing::Message() << c.n << " at " << c.rate);
    int critical = c.n + 1;
    double tail = 0;
    for (int k = c.n; k >= 0; --k) {
      tail += Term(c.n, k, c.p0);
      if (tail > 0.05) break;
      critical = k;
    }
    double power = 0;
    for (int k = critical; k <= c.n; ++k) power += Term(c.n, k, c.rate);
    EXPECT_NEAR(report::ExactPower(c.n, c.p0, c.rate), power, 1e-12);
  }
  // 0.21 for cards: about 10,000 cards; 0.501 for flips: about 1.5 million.
  const std::int64_t cards = report::AttemptsForPower(0.2, 0.21);
  EXPECT_NEAR(static_cast<double>(cards), 10015, 2);
  EXPECT_NEAR(report::ExactPower(cards, 0.2, 0.21), 0.8, 0.01);
  const std::int64_t flips = report::AttemptsForPower(0.5, 0.501);
  EXPECT_NEAR(static_cast<double>(flips), 1545638, 5);
  EXPECT_EQ(report::AttemptsForPower(0.2, 0.2), 0);
}

// Bins from the low end until each expects 5: counts 0..4 expecting
// 2, 4, 6, 5, 3 merge to {0,1} (6 seen, 6 expected), {2} (4, 6), and {3}
// with the 3 left at the end, {3,4} (10, 8).
TEST(Fit, BinsMergedUntilEachExpectsFive) {
  const report::ChiSquare fit = report::GoodnessOfFit({1, 5, 4, 7, 3}, {2, 4, 6, 5, 3});
  EXPECT_EQ(fit.df, 2);
  const double value = 0 + std::pow(4 - 6, 2) / 6 + std::pow(10 - 8, 2) / 8.0;
  EXPECT_NEAR(fit.value, value, 1e-12);
  EXPECT_NEAR(fit.p, std::exp(-value / 2), 1e-12);         // chi-square on 2 df
  EXPECT_EQ(report::GoodnessOfFit({3, 1}, {2, 2}).df, 0);  // one bin: no test
  const auto terms = report::BinomialProbabilities(4, 0.5);
  EXPECT_EQ(terms.size(), 5u);
  EXPECT_NEAR(terms[2], 6.0 / 16, 1e-15);
}

}  // namespace
