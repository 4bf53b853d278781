// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of hits among independent attempts with a fixed chance,
// from Boost.Math's distributions. Tails are exact (regularised incomplete
// beta functions), and stay fast for millions of attempts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace report {

// Which side of chance a prior on the hit rate keeps.
enum class PriorSide { kBoth, kHitting, kMissing };

// A Beta(a, b) prior on the hit rate, named as the report names it.
struct BetaPrior {
  std::string name;
  double a = 1, b = 1;
  PriorSide side = PriorSide::kBoth;
};

// BF10 of `hits` of `n` at chance p0 against H1: p ~ prior, truncated to its
// side of p0 and renormalised. Infinity beyond the range of a double, NaN
// without attempts.
double BayesFactor10(std::int64_t hits, std::int64_t n, double p0, const BetaPrior& prior);

// The small-effect prior is centred on chance, Beta(c p, c q), and scaled to
// the effects claimed for each kind of test: c = 100 for cards (Beta(20,80),
// sd 0.04: claims are a few points of hit rate), c = 10000 for flips
// (Beta(5000,5000), sd 0.005: claims are below 0.01 per flip).
inline constexpr double kSmallPriorConcentrationCards = 100;
inline constexpr double kSmallPriorConcentrationFlips = 10000;
inline constexpr const char* kSmallPriorText =
    "Beta(c p, c q) centred on chance p: Beta(20,80) for cards (sd 0.04), Beta(5000,5000) for flips (sd 0.005)";

// Beta(c p0, c q0) with standard deviation sd (sd below sqrt(p0 q0)).
BetaPrior CenteredPrior(const std::string& name, double p0, double sd, PriorSide side);

// The priors every result is given, for chance 1 / choices: uniform and
// small-effect on both sides, on the hitting side and on the missing side,
// then the replication prior when there is one.
std::vector<BetaPrior> StandardPriors(int choices, const std::optional<BetaPrior>& replication);

// The places of the priors in StandardPriors, and of their factors in BinomialStats::bf10.
enum PriorIndex : std::size_t {
  kUniform,
  kUniformHitting,
  kUniformMissing,
  kSmallEffect,
  kSmallEffectHitting,
  kSmallEffectMissing,
  kReplication,
};

// The replication prior of HITS of N from an earlier study: Beta(1 + hits, 1 + n - hits).
BetaPrior ReplicationPrior(std::int64_t hits, std::int64_t n);

// BF10 of the centred prior over a range of widths: the robustness curve.
struct RobustnessPoint {
  double sd, a, b, bf10;
};
std::vector<RobustnessPoint> RobustnessCurve(std::int64_t hits, std::int64_t n, double p0, PriorSide side);

struct BinomialStats {
  std::int64_t n = 0, hits = 0;
  double chance = 0, expected = 0;
  // The rest is NaN when n is 0.
  double hitRate, ciLow, ciHigh;  // Clopper-Pearson 95 %
  double pExact;                  // P(X >= hits)
  double pMid;                    // P(X > hits) + P(X = hits) / 2
  double pMissing;                // P(X <= hits)
  double pTwoSided;               // sum of P(X = j) over every j with P(X = j) <= P(X = hits)
  double z, zCorrected;           // critical ratio, and with the continuity correction
  double es;                      // z / sqrt(n)
  double pi;                      // Rosenthal's pi for `choices` equally likely choices
  double bf10Uniform, bf10Small;  // both sides of chance; infinity beyond the range of a double
  std::vector<double> bf10;       // under each of StandardPriors(choices, replication), in its order
};

// hits of n with chance 1 / choices (5 for cards, 2 for flips).
BinomialStats Binomial(std::int64_t hits, std::int64_t n, int choices,
                       const std::optional<BetaPrior>& replication = std::nullopt);

// The same, remembering what it computed: many sessions share n and hits.
class BinomialCache {
 public:
  explicit BinomialCache(std::optional<BetaPrior> replication = std::nullopt) : replication_(std::move(replication)) {}
  const BinomialStats& Get(std::int64_t hits, std::int64_t n, int choices);

 private:
  std::optional<BetaPrior> replication_;
  std::map<std::tuple<std::int64_t, std::int64_t, int>, BinomialStats> known_;
};

// P(Z >= z) of the standard normal.
double NormalUpper(double z);

// Stouffer's Z of the sessions' critical ratios, each session weighted
// alike: sum(z_i) / sqrt(k) over the k that are numbers. (Weighted by
// sqrt(n_i) it would be the pooled critical ratio itself.) NaN without any.
double StoufferZ(const std::vector<double>& z);

// Holm's step-down adjustment of p values, in their given order.
std::vector<double> HolmAdjusted(const std::vector<double>& p);

struct ChiSquare {
  double value = 0;
  std::int64_t df = 0;
  double p = 1, pLower = 1;  // P(X >= value), P(X <= value)
};
ChiSquare ChiSquareTest(double value, std::int64_t df);

// P(X = k) for k = 0..n of Bin(n, p).
std::vector<double> BinomialProbabilities(std::int64_t n, double p);

// Pearson's chi-square of observed against expected counts, over adjacent
// bins merged from the low end until each expects at least 5 (what is left
// at the high end joins the last bin); df is the bins less one, 0 (and p 1)
// with fewer than two bins.
ChiSquare GoodnessOfFit(const std::vector<std::int64_t>& observed, const std::vector<double>& expected);

// The spread of the trials of a baseline run: sum of s_i^2 / f_i over trials
// of f_i flips with sum s_i (+1 minus -1 flips); under chance its mean is the
// number of trials. Exact (the distribution convolved trial by trial) when
// every trial has the same number of flips and the work is small enough;
// otherwise the scaled chi-square with the exact mean and variance. Trials of
// one flip carry no spread at all: with only those there is no test.
enum class DispersionMethod { kNone, kExact, kScaledChiSquare };
struct Dispersion {
  DispersionMethod method = DispersionMethod::kNone;
  double value = 0;
  std::int64_t trials = 0;
  double pWider = 1, pNarrower = 1, pTwoSided = 1;  // NaN with kNone
};
Dispersion DispersionTest(const std::vector<std::int64_t>& flips, const std::vector<std::int64_t>& sums);
const char* DispersionMethodName(DispersionMethod method);

// P(T >= t) of Student's t with df degrees of freedom.
double StudentUpper(double t, double df);

// Power of the exact one-sided binomial test at the 5 % level: the attempts
// needed for 80 % power at the hit rate `rate` (normal approximation), and
// the power of n attempts (exact).
std::int64_t AttemptsForPower(double p0, double rate, double power = 0.8, double alpha = 0.05);
double ExactPower(std::int64_t n, double p0, double rate, double alpha = 0.05);

}  // namespace report
