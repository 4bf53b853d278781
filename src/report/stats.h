// The statistics of hits among independent attempts with a fixed chance,
// from Boost.Math's distributions. Tails are exact (regularised incomplete
// beta functions), and stay fast for millions of attempts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace report {

// The small-effect prior of bf10_small: a Beta prior on the hit rate centred
// on chance, Beta(c p, c q) with c = 100 (Beta(20,80) for cards, Beta(50,50)
// for flips): its standard deviation is 0.04 for cards and 0.05 for flips.
inline constexpr double kSmallPriorConcentration = 100.0;
inline constexpr const char* kSmallPriorText =
    "Beta(100 p, 100 q) centred on chance p: Beta(20,80) for cards, Beta(50,50) for flips";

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
  double bf10Uniform, bf10Small;  // Bayes factors; infinity beyond the range of a double
};

// hits of n with chance 1 / choices (5 for cards, 2 for flips).
BinomialStats Binomial(std::int64_t hits, std::int64_t n, int choices);

// The same, remembering what it computed: many sessions share n and hits.
class BinomialCache {
 public:
  const BinomialStats& Get(std::int64_t hits, std::int64_t n, int choices);

 private:
  std::map<std::tuple<std::int64_t, std::int64_t, int>, BinomialStats> known_;
};

// A Beta prior on the hit rate under H1, on both sides of chance or on one.
enum class PriorSide { kBoth, kHitting, kMissing };
struct BetaPrior {
  std::string name;
  double a = 1, b = 1;
  PriorSide side = PriorSide::kBoth;
};
// BF10 of `hits` of `n` at chance p0 against H1: p ~ prior, truncated to
// its side of p0 and renormalised. Infinity beyond the range of a double.
double BayesFactor10(std::int64_t hits, std::int64_t n, double p0, const BetaPrior& prior);

// P(Z >= z) of the standard normal.
double NormalUpper(double z);

// Stouffer's Z of critical ratios z_i of n_i attempts, weighted by sqrt(n_i):
// sum(sqrt(n_i) z_i) / sqrt(sum n_i). NaN without attempts.
double StoufferZ(const std::vector<double>& z, const std::vector<std::int64_t>& n);

// Holm's step-down adjustment of p values, in their given order.
std::vector<double> HolmAdjusted(const std::vector<double>& p);

struct ChiSquare {
  double value = 0;
  std::int64_t df = 0;
  double p = 1, pLower = 1;  // P(X >= value), P(X <= value)
};
ChiSquare ChiSquareTest(double value, std::int64_t df);

}  // namespace report
