// SPDX-License-Identifier: GPL-3.0-or-later
// The power of a protocol's plan against figures worked out here: a
// single look's exact test by summing the binomial terms, a two-look
// SPRT from its thresholds found by hand, an SPRT plan's error rates by
// simulation, a two-look Bayes plan with the factors integrated
// numerically, the single fixed look's count by the textbook formula.
#include "confirm/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using Sided = std::function<bool(long k, long n)>;

// P(X = k) of Bin(n, p) from the log of the binomial coefficient.
double Term(long k, long n, double p) {
  const long double logTerm = std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L) +
                              k * std::log(static_cast<long double>(p)) +
                              (n - k) * std::log1p(-static_cast<long double>(p));
  return static_cast<double>(std::exp(logTerm));
}

// The sum of P(X = k) at rate p over the k the predicate holds for.
double SumWhere(long n, double p, const std::function<bool(long)>& holds) {
  double sum = 0;
  for (long k = 0; k <= n; ++k)
    if (holds(k)) sum += Term(k, n, p);
  return sum;
}

// The exact test's verdict at level alpha, from the tails summed here.
bool Significant(long k, long n, double p0, double alpha, study::Direction direction) {
  switch (direction) {
    case study::Direction::kHitting: return SumWhere(n, p0, [&](long j) { return j >= k; }) <= alpha;
    case study::Direction::kMissing: return SumWhere(n, p0, [&](long j) { return j <= k; }) <= alpha;
    case study::Direction::kTwoSided: break;
  }
  const double at = Term(k, n, p0) * (1 + 1e-7);
  return SumWhere(n, p0, [&](long j) { return Term(j, n, p0) <= at; }) <= alpha;
}

// The least k with P(X >= k) <= alpha under p0, the tail summed from the top.
long CriticalHitting(long n, double p0, double alpha) {
  double tail = 0;
  long k = n + 1;
  while (k > 0 && tail + Term(k - 1, n, p0) <= alpha) tail += Term(--k, n, p0);
  return k;
}

// The textbook count for power 1 - beta of the one-sided test at alpha:
// ((z_alpha sqrt(p0 q0) + z_beta sqrt(p q)) / (p - p0))^2, rounded up.
long TextbookAttempts(double p0, double p, double zAlpha) {
  constexpr double kZ80 = 0.8416212335729143;  // the normal's 80 % point
  const double root = (zAlpha * std::sqrt(p0 * (1 - p0)) + kZ80 * std::sqrt(p * (1 - p))) / (p - p0);
  return static_cast<long>(std::ceil(root * root));
}
constexpr double kZ95 = 1.6448536269514722, kZ975 = 1.959963984540054;

study::Protocol Plan(const char* test, study::Rule rule, std::vector<std::int32_t> looks, std::int32_t trials,
                     std::int32_t flips = 0) {
  study::Protocol p;
  p.test = test;
  p.rule = rule;
  p.looks = std::move(looks);
  p.maxSessions = p.looks.back();
  p.trialsPerSession = trials;
  p.flipsPerTrial = flips;
  return p;
}

TEST(PlanPower, OneFixedLookIsTheExactTestSummedTermByTerm) {
  struct Case {
    const char* test;
    study::Direction direction;
    std::int32_t trials, flips, sessions;
    double alpha, rate;
  } cases[] = {
      {"CL", study::Direction::kHitting, 1, 0, 4, 0.05, 0.3},     // 100 cards
      {"PC", study::Direction::kTwoSided, 2, 0, 4, 0.01, 0.27},   // 200 cards
      {"KN", study::Direction::kMissing, 2, 101, 3, 0.05, 0.45},  // 606 flips, rate below chance
      {"KN", study::Direction::kTwoSided, 2, 51, 2, 0.05, 0.56},  // 204 flips
      {"TL", study::Direction::kMissing, 1, 0, 1, 0.05, 0.1},     // 25 cards
  };
  for (const Case& c : cases) {
    study::Protocol p = Plan(c.test, study::Rule::kFixed, {c.sessions}, c.trials, c.flips);
    p.direction = c.direction;
    p.alpha = c.alpha;
    const long n = static_cast<long>(confirm::AttemptsPerSession(p)) * c.sessions;
    EXPECT_EQ(n, std::string(c.test) == "KN" ? long{c.trials} * c.flips * c.sessions : 25L * c.trials * c.sessions);
    const double p0 = p.Chance();
    auto significant = [&](long k) { return Significant(k, n, p0, c.alpha, c.direction); };
    for (const double rate : {c.rate, p0}) {
      const confirm::PlanOdds odds = confirm::WalkPlan(p, rate, confirm::WalkMethod::kExact, 0);
      const double expected = SumWhere(n, rate, significant);
      ASSERT_EQ(odds.looks.size(), 1u);
      EXPECT_NEAR(odds.effect, expected, 1e-12) << c.test << " n " << n << " at " << rate;
      EXPECT_EQ(odds.looks[0].effect, odds.effect);
      EXPECT_EQ(odds.chance, 0);  // the fixed rule never stops for chance
      EXPECT_EQ(odds.expectedSessions, c.sessions);
      EXPECT_LT(odds.leftOut, 1e-15);
      if (rate == p0) {
        EXPECT_LE(odds.effect, c.alpha);  // a single exact look keeps its level
      }
    }
  }
}

// Cards, 25 a session, looks at 1 and 2 sessions, Wald's SPRT of 0.2
// against p1 = 0.3 with alpha 0.05 and beta 0.8: log A = log(0.2 / 0.05)
// = 1.3863, log B = log(0.8 / 0.95) = -0.1719. A hit adds log(1.5) =
// 0.4055 to the log likelihood ratio, a miss log(0.875) = -0.1335, so
// after 25 cards it is 0.5390 k - 3.3384: the effect at k >= 9 (k = 8
// gives 0.974), chance at k <= 5 (k = 6 gives -0.104), 6 to 8 go on;
// after 50 it is 0.5390 k - 6.6768, the effect at k >= 15 (14 gives
// 0.869), chance at k <= 12 (13 gives 0.330). P(effect) = P(X25 >= 9) + sum over k1 of 6..8 of P(X25 = k1)
// P(X25' >= 15 - k1), which under chance is 0.0802, above the nominal 0.05:
// Wald's bounds only approximate the error rates.
TEST(PlanPower, TwoLookSprtWorkedByHandExceedsItsNominalAlpha) {
  study::Protocol p = Plan("CL", study::Rule::kSprt, {1, 2}, 1);
  p.alpha = 0.05;
  p.beta = 0.8;
  p.p1 = 0.3;
  const double logA = std::log(0.2 / 0.05), logB = std::log(0.8 / 0.95);
  auto llr = [](long k, long n) { return k * std::log(1.5) + (n - k) * std::log(0.7 / 0.8); };
  // The thresholds named above.
  EXPECT_TRUE(llr(9, 25) >= logA && llr(8, 25) < logA);
  EXPECT_TRUE(llr(5, 25) <= logB && llr(6, 25) > logB);
  EXPECT_TRUE(llr(15, 50) >= logA && llr(14, 50) < logA);
  EXPECT_TRUE(llr(12, 50) <= logB && llr(13, 50) > logB);
  for (const double rate : {0.2, 0.21, 0.3}) {
    double atFirst = SumWhere(25, rate, [](long k) { return k >= 9; });
    double chanceFirst = SumWhere(25, rate, [](long k) { return k <= 5; });
    double atSecond = 0, chanceSecond = 0;
    for (long k1 = 6; k1 <= 8; ++k1) {
      atSecond += Term(k1, 25, rate) * SumWhere(25, rate, [&](long d) { return k1 + d >= 15; });
      chanceSecond += Term(k1, 25, rate) * SumWhere(25, rate, [&](long d) { return k1 + d <= 12; });
    }
    const confirm::PlanOdds odds = confirm::WalkPlan(p, rate, confirm::WalkMethod::kExact, 0);
    ASSERT_EQ(odds.looks.size(), 2u);
    EXPECT_NEAR(odds.looks[0].effect, atFirst, 1e-12);
    EXPECT_NEAR(odds.looks[0].chance, chanceFirst, 1e-12);
    EXPECT_NEAR(odds.looks[1].effect, atSecond, 1e-12);
    EXPECT_NEAR(odds.looks[1].chance, chanceSecond, 1e-12);
    EXPECT_NEAR(odds.effect, atFirst + atSecond, 1e-12);
    EXPECT_NEAR(odds.chance, chanceFirst + chanceSecond, 1e-12);
    EXPECT_NEAR(odds.expectedSessions, 1 + (1 - atFirst - chanceFirst), 1e-12);
    if (rate == 0.2) {
      EXPECT_NEAR(odds.effect, 0.0802, 5e-5);
      EXPECT_GT(odds.effect, p.alpha);
    }
  }
}

// The example protocol's plan (100 cards a session, looks at 10, 20 and 30
// sessions, SPRT of 0.2 against 0.25, alpha 0.05, beta 0.2) simulated:
// studies drawn card by card in blocks of a look's increment.
TEST(PlanPower, SprtErrorRatesAgreeWithSimulation) {
  study::Protocol p = Plan("CL", study::Rule::kSprt, {10, 20, 30}, 4);
  p.alpha = 0.05;
  p.beta = 0.2;
  p.p1 = 0.25;
  const double logA = std::log(0.8 / 0.05), logB = std::log(0.2 / 0.95);
  constexpr int kStudies = 200000;
  std::mt19937_64 generator(20270103);
  for (const double rate : {0.2, 0.25}) {
    std::vector<double> effect(3), chance(3);
    for (int s = 0; s < kStudies; ++s) {
      long hits = 0;
      for (int look = 0; look < 3; ++look) {
        hits += std::binomial_distribution<long>(1000, rate)(generator);
        const long n = 1000L * (look + 1);
        const double llr = hits * std::log(0.25 / 0.2) + (n - hits) * std::log(0.75 / 0.8);
        if (llr >= logA) {
          effect[look] += 1.0 / kStudies;
          break;
        }
        if (llr <= logB) {
          chance[look] += 1.0 / kStudies;
          break;
        }
      }
    }
    const confirm::PlanOdds odds = confirm::WalkPlan(p, rate, confirm::WalkMethod::kExact, 0);
    for (int look = 0; look < 3; ++look) {
      const double seEffect = std::sqrt(effect[look] * (1 - effect[look]) / kStudies) + 1e-6;
      const double seChance = std::sqrt(chance[look] * (1 - chance[look]) / kStudies) + 1e-6;
      EXPECT_NEAR(odds.looks[look].effect, effect[look], 4.5 * seEffect) << "look " << look + 1 << " at " << rate;
      EXPECT_NEAR(odds.looks[look].chance, chance[look], 4.5 * seChance) << "look " << look + 1 << " at " << rate;
    }
  }
}

// BF10 under the uniform prior on the hitting side of 0.2, by Simpson's
// rule over (0.2, 1).
double UniformHittingFactor(long k, long n) {
  constexpr int kIntervals = 4000;
  const double lo = 0.2, h = (1 - lo) / kIntervals;
  auto ratio = [&](double p) { return std::exp(k * std::log(p / 0.2) + (n - k) * std::log((1 - p) / 0.8)); };
  double sum = ratio(lo) + 0;  // the ratio is 0 at p = 1 unless every card hit
  if (k == n) sum += ratio(1);
  for (int i = 1; i < kIntervals; ++i) sum += ratio(lo + i * h) * (i % 2 == 1 ? 4 : 2);
  return sum * h / 3 / (1 - lo);
}

// Cards, 25 a session, looks at 1 and 2 sessions, the uniform-hitting
// prior with bounds 3 and 1/3: both looks summed over their hit counts here.
TEST(PlanPower, TwoLookBayesPlanAgreesWithIntegratedFactors) {
  study::Protocol p = Plan("CL", study::Rule::kSequentialBayes, {1, 2}, 1);
  p.priors = {"uniform-hitting"};
  p.bfUpper = 3;
  p.bfLower = 1.0 / 3;
  for (const double rate : {0.2, 0.3}) {
    double effect1 = 0, chance1 = 0, effect2 = 0, chance2 = 0;
    for (long k1 = 0; k1 <= 25; ++k1) {
      const double bf1 = UniformHittingFactor(k1, 25), p1 = Term(k1, 25, rate);
      if (bf1 >= 3) {
        effect1 += p1;
        continue;
      }
      if (bf1 <= 1.0 / 3) {
        chance1 += p1;
        continue;
      }
      for (long d = 0; d <= 25; ++d) {
        const double bf2 = UniformHittingFactor(k1 + d, 50), both = p1 * Term(d, 25, rate);
        if (bf2 >= 3) {
          effect2 += both;
        } else if (bf2 <= 1.0 / 3) {
          chance2 += both;
        }
      }
    }
    const confirm::PlanOdds odds = confirm::WalkPlan(p, rate, confirm::WalkMethod::kExact, 0);
    EXPECT_NEAR(odds.looks[0].effect, effect1, 1e-12) << rate;
    EXPECT_NEAR(odds.looks[0].chance, chance1, 1e-12) << rate;
    EXPECT_NEAR(odds.looks[1].effect, effect2, 1e-12) << rate;
    EXPECT_NEAR(odds.looks[1].chance, chance2, 1e-12) << rate;
    EXPECT_GT(effect1 * chance1 * effect2 * chance2, 0);  // every outcome is reached
  }
}

// A single fixed look: the count for 80 % power by the normal formula, in
// whole sessions, and the exact power of those sessions summed here.
TEST(PlanPower, SingleFixedLookCountAndItsExactPower) {
  struct Case {
    const char* test;
    study::Rule rule;
    study::Direction direction;
    std::int32_t trials, flips;
    double alpha, rate, alternative, zAlpha;
  } cases[] = {
      {"CL", study::Rule::kSprt, study::Direction::kHitting, 4, 0, 0.05, 0.21, 0.21, kZ95},
      {"PC", study::Rule::kFixed, study::Direction::kMissing, 2, 0, 0.05, 0.23, 0.17, kZ95},
      // No alpha in a Bayes protocol: 0.05.
      {"KN", study::Rule::kSequentialBayes, study::Direction::kHitting, 10, 501, 0.05, 0.51, 0.51, kZ95},
      {"TL", study::Rule::kFixed, study::Direction::kTwoSided, 1, 0, 0.05, 0.25, 0.25, kZ975},
  };
  for (const Case& c : cases) {
    study::Protocol p = Plan(c.test, c.rule, {1}, c.trials, c.flips);
    p.direction = c.direction;
    p.alpha = c.alpha;
    p.p1 = 0.3;
    p.priors = {"uniform-hitting"};
    p.bfUpper = 10;
    p.bfLower = 0.1;
    const confirm::PlanPower power = confirm::PowerOfPlan(p, c.rate);
    const double p0 = p.Chance();
    EXPECT_DOUBLE_EQ(power.alternative, c.alternative) << c.test;
    EXPECT_EQ(power.singleLookAlpha, 0.05);
    const long attempts = TextbookAttempts(p0, c.alternative, c.zAlpha);
    EXPECT_EQ(power.singleLookAttempts, attempts) << c.test;
    const long perSession = std::string(c.test) == "KN" ? long{c.trials} * c.flips : 25L * c.trials;
    EXPECT_EQ(power.singleLookSessions, (attempts + perSession - 1) / perSession) << c.test;
    const long n = power.singleLookSessions * perSession;
    double exact = 0;
    if (c.direction == study::Direction::kHitting) {
      const long critical = CriticalHitting(n, p0, c.alpha);
      exact = SumWhere(n, c.alternative, [&](long k) { return k >= critical; });
    } else if (c.direction == study::Direction::kMissing) {
      // Misses of the lower side are the hits of the other.
      const long critical = n - CriticalHitting(n, 1 - p0, c.alpha);
      exact = SumWhere(n, c.alternative, [&](long k) { return k <= critical; });
    } else {
      // Each side at alpha / 2.
      const long high = CriticalHitting(n, p0, c.alpha / 2), low = n - CriticalHitting(n, 1 - p0, c.alpha / 2);
      exact = SumWhere(n, c.alternative, [&](long k) { return k >= high || k <= low; });
    }
    EXPECT_NEAR(power.singleLookPower, exact, 1e-9) << c.test;
    EXPECT_GE(power.singleLookPower, 0.78) << c.test;  // whole sessions may give more
  }
}

// The coarse lattice, kept for plans too large to walk exactly,
// against the exact walk of a plan of 80080 flips.
TEST(PlanPower, NormalApproximationAgreesWithTheExactWalk) {
  study::Protocol p = Plan("KN", study::Rule::kSprt, {10, 20, 40}, 2, 1001);
  p.alpha = 0.05;
  p.beta = 0.2;
  p.p1 = 0.51;
  for (const double rate : {0.5, 0.505}) {
    const confirm::PlanOdds exact = confirm::WalkPlan(p, rate, confirm::WalkMethod::kExact, 0);
    const confirm::PlanOdds normal = confirm::WalkPlan(p, rate, confirm::WalkMethod::kCoarse, 400);
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_NEAR(normal.looks[j].effect, exact.looks[j].effect, 3e-4) << j << " at " << rate;
      EXPECT_NEAR(normal.looks[j].chance, exact.looks[j].chance, 3e-4) << j << " at " << rate;
    }
    EXPECT_NEAR(normal.expectedSessions, exact.expectedSessions, 0.01);
  }
  EXPECT_EQ(confirm::PowerOfPlan(p, 0.505).method, confirm::WalkMethod::kExact);
  // 100 million flips a session: the exact walk would take far too long.
  study::Protocol huge = Plan("KN", study::Rule::kSprt, {1, 2, 3}, 1000, 99999);
  huge.alpha = 0.05;
  huge.beta = 0.2;
  huge.p1 = 0.5001;
  const confirm::PlanPower power = confirm::PowerOfPlan(huge, 0.5001);
  EXPECT_EQ(power.method, confirm::WalkMethod::kCoarse);
  EXPECT_GT(power.work, confirm::kExactWalkWork);
  EXPECT_GT(power.underChance.largestStep, 1);
  // The first look is one normal tail on each side, with the continuity
  // correction: its thresholds from Wald's bounds.
  const double a = std::log(0.5001 / 0.5), b = std::log(0.4999 / 0.5), n = 99999e3;
  const double upper = std::ceil((std::log(0.8 / 0.05) - n * b) / (a - b));
  const double lower = std::floor((std::log(0.2 / 0.95) - n * b) / (a - b));
  for (const confirm::PlanOdds* odds : {&power.underChance, &power.underEffect}) {
    const double mean = n * odds->rate, sd = std::sqrt(n * odds->rate * (1 - odds->rate));
    const double effect = 0.5 * std::erfc((upper - 0.5 - mean) / (sd * std::sqrt(2.0)));
    const double chance = 0.5 * std::erfc((mean - lower - 0.5) / (sd * std::sqrt(2.0)));
    EXPECT_NEAR(odds->looks[0].effect, effect, 2e-3) << odds->rate;
    EXPECT_NEAR(odds->looks[0].chance, chance, 2e-3) << odds->rate;
  }
}

}  // namespace
