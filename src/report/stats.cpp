// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/stats.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>
#include <numeric>

namespace report {

namespace {

namespace bm = boost::math;

// Errors give NaN or infinity instead of exceptions: a report goes on
// whatever numbers a damaged file holds.
using Quiet = bm::policies::policy<
    bm::policies::domain_error<bm::policies::ignore_error>, bm::policies::overflow_error<bm::policies::ignore_error>,
    bm::policies::evaluation_error<bm::policies::ignore_error>, bm::policies::pole_error<bm::policies::ignore_error>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Counts whose probability is within this ratio of the observed one count
// as equally likely in the two-sided p (rounding of the pmf).
constexpr double kTieTolerance = 1 + 1e-7;

using Dist = bm::binomial_distribution<double, Quiet>;

double Pmf(const Dist& d, std::int64_t k) { return bm::pdf(d, static_cast<double>(k)); }
double AtMost(const Dist& d, std::int64_t k) { return k < 0 ? 0.0 : bm::cdf(d, static_cast<double>(k)); }
double AtLeast(const Dist& d, std::int64_t k) {
  return k <= 0 ? 1.0 : bm::cdf(bm::complement(d, static_cast<double>(k - 1)));
}

// The sum of P(X = j) over every j no more likely than hits. The pmf rises
// to its mode and falls after it, so the counts on the far side that are no
// more likely form one tail, found by bisection.
double TwoSided(const Dist& d, std::int64_t hits, std::int64_t n) {
  const double bound = Pmf(d, hits) * kTieTolerance;
  const auto mode = static_cast<std::int64_t>(std::floor((n + 1) * d.success_fraction()));
  double p = 0;
  if (hits > mode) {
    // The largest j <= mode with P(X = j) <= bound.
    std::int64_t lo = -1, hi = mode;  // P(lo) <= bound (lo = -1: none), P(hi) > bound
    if (Pmf(d, mode) <= bound) lo = mode;
    while (hi - lo > 1 && lo < mode) {
      std::int64_t mid = lo + (hi - lo) / 2;
      (Pmf(d, mid) <= bound ? lo : hi) = mid;
    }
    p = AtLeast(d, hits) + AtMost(d, lo);
  } else {
    // The smallest j >= mode with P(X = j) <= bound.
    std::int64_t lo = mode, hi = n + 1;  // P(lo) > bound, P(hi) <= bound (hi = n + 1: none)
    if (Pmf(d, mode) <= bound) hi = mode;
    while (hi - lo > 1 && hi > mode) {
      std::int64_t mid = lo + (hi - lo) / 2;
      (Pmf(d, mid) <= bound ? hi : lo) = mid;
    }
    if (hits == mode) return 1.0;
    p = AtMost(d, hits) + (hi <= n ? AtLeast(d, hi) : 0.0);
  }
  return std::min(p, 1.0);
}

// log of P(X = hits) under chance, without the binomial coefficient, which
// cancels in the Bayes factors.
double LogChanceLikelihood(std::int64_t hits, std::int64_t n, double p) {
  const auto k = static_cast<double>(hits), m = static_cast<double>(n - hits);
  return (k > 0 ? k * std::log(p) : 0.0) + (m > 0 ? m * std::log1p(-p) : 0.0);
}

double LogBeta(double a, double b) {
  return bm::lgamma(a, Quiet()) + bm::lgamma(b, Quiet()) - bm::lgamma(a + b, Quiet());
}

// The share of Beta(a, b) on the prior's side of p.
double SideMass(double a, double b, double p, PriorSide side) {
  switch (side) {
    case PriorSide::kBoth: return 1;
    case PriorSide::kHitting: return bm::ibetac(a, b, p, Quiet());
    case PriorSide::kMissing: return bm::ibeta(a, b, p, Quiet());
  }
  return 1;
}

// The prior widths of the robustness curve.
constexpr double kRobustnessSds[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2};

}  // namespace

// The untruncated factor is B(k + a, n - k + b) / B(a, b) / (p^k q^(n-k));
// truncation multiplies it by the posterior's share of the side over the
// prior's share.
double BayesFactor10(std::int64_t hits, std::int64_t n, double p0, const BetaPrior& prior) {
  if (n <= 0 || hits < 0 || hits > n) return kNaN;
  const auto k = static_cast<double>(hits), m = static_cast<double>(n - hits);
  const double a = prior.a, b = prior.b;
  const double both = std::exp(LogBeta(k + a, m + b) - LogBeta(a, b) - LogChanceLikelihood(hits, n, p0));
  if (prior.side == PriorSide::kBoth) return both;
  const double posterior = SideMass(k + a, m + b, p0, prior.side), before = SideMass(a, b, p0, prior.side);
  return posterior == 0 ? 0.0 : both * posterior / before;
}

BetaPrior CenteredPrior(const std::string& name, double p0, double sd, PriorSide side) {
  const double c = p0 * (1 - p0) / (sd * sd) - 1;
  return {name, c * p0, c * (1 - p0), side};
}

BetaPrior ReplicationPrior(std::int64_t hits, std::int64_t n) {
  return {"replication", 1 + static_cast<double>(hits), 1 + static_cast<double>(n - hits), PriorSide::kBoth};
}

std::vector<BetaPrior> StandardPriors(int choices, const std::optional<BetaPrior>& replication) {
  const double p0 = 1.0 / choices, q0 = 1 - p0;
  const double c = choices == 2 ? kSmallPriorConcentrationFlips : kSmallPriorConcentrationCards;
  std::vector<BetaPrior> priors = {
      {"uniform", 1, 1, PriorSide::kBoth},
      {"uniform-hitting", 1, 1, PriorSide::kHitting},
      {"uniform-missing", 1, 1, PriorSide::kMissing},
      {"small-effect", c * p0, c * q0, PriorSide::kBoth},
      {"small-effect-hitting", c * p0, c * q0, PriorSide::kHitting},
      {"small-effect-missing", c * p0, c * q0, PriorSide::kMissing},
  };
  if (replication) priors.push_back(*replication);
  return priors;
}

std::vector<RobustnessPoint> RobustnessCurve(std::int64_t hits, std::int64_t n, double p0, PriorSide side) {
  std::vector<RobustnessPoint> curve;
  for (const double sd : kRobustnessSds) {
    if (sd * sd >= p0 * (1 - p0)) continue;
    const BetaPrior prior = CenteredPrior("", p0, sd, side);
    curve.push_back({sd, prior.a, prior.b, BayesFactor10(hits, n, p0, prior)});
  }
  return curve;
}

BinomialStats Binomial(std::int64_t hits, std::int64_t n, int choices, const std::optional<BetaPrior>& replication) {
  BinomialStats s;
  s.n = n;
  s.hits = hits;
  s.chance = 1.0 / choices;
  s.expected = static_cast<double>(n) * s.chance;
  if (n <= 0 || hits < 0 || hits > n) {
    s.hitRate = s.ciLow = s.ciHigh = s.pExact = s.pMid = s.pMissing = s.pTwoSided = kNaN;
    s.z = s.zCorrected = s.es = s.pi = s.bf10Uniform = s.bf10Small = kNaN;
    s.bf10.assign(StandardPriors(choices, replication).size(), kNaN);
    return s;
  }
  const double p = s.chance, q = 1 - p, nd = static_cast<double>(n), k = static_cast<double>(hits);
  const Dist d(nd, p);
  s.hitRate = k / nd;
  s.ciLow = Dist::find_lower_bound_on_p(nd, k, 0.025);
  s.ciHigh = Dist::find_upper_bound_on_p(nd, k, 0.025);
  const double atHits = Pmf(d, hits);
  s.pExact = AtLeast(d, hits);
  s.pMissing = AtMost(d, hits);
  s.pMid = std::max(0.0, s.pExact - atHits / 2);
  s.pTwoSided = TwoSided(d, hits, n);
  const double sd = std::sqrt(nd * p * q), deviation = k - s.expected;
  s.z = deviation / sd;
  s.zCorrected = std::copysign(std::max(0.0, std::abs(deviation) - 0.5), deviation) / sd;
  s.es = s.z / std::sqrt(nd);
  s.pi = s.hitRate * (choices - 1) / (1 + s.hitRate * (choices - 2));
  for (const BetaPrior& prior : StandardPriors(choices, replication))
    s.bf10.push_back(BayesFactor10(hits, n, p, prior));
  s.bf10Uniform = s.bf10[kUniform];
  s.bf10Small = s.bf10[kSmallEffect];
  return s;
}

const BinomialStats& BinomialCache::Get(std::int64_t hits, std::int64_t n, int choices) {
  auto key = std::make_tuple(hits, n, choices);
  auto it = known_.find(key);
  if (it == known_.end()) it = known_.emplace(key, Binomial(hits, n, choices, replication_)).first;
  return it->second;
}

double NormalUpper(double z) {
  if (std::isnan(z)) return kNaN;
  return bm::cdf(bm::complement(bm::normal_distribution<double, Quiet>(), z));
}

double StoufferZ(const std::vector<double>& z) {
  double sum = 0;
  int k = 0;
  for (const double value : z) {
    if (std::isnan(value)) continue;
    sum += value;
    ++k;
  }
  return k > 0 ? sum / std::sqrt(static_cast<double>(k)) : kNaN;
}

std::vector<double> HolmAdjusted(const std::vector<double>& p) {
  const std::size_t m = p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  std::vector<double> adjusted(m);
  double running = 0;
  for (std::size_t rank = 0; rank < m; ++rank) {
    const double value = std::min(1.0, static_cast<double>(m - rank) * p[order[rank]]);
    running = std::max(running, value);
    adjusted[order[rank]] = running;
  }
  return adjusted;
}

ChiSquare ChiSquareTest(double value, std::int64_t df) {
  ChiSquare c;
  c.value = value;
  c.df = df;
  if (df <= 0) return c;
  const bm::chi_squared_distribution<double, Quiet> d(static_cast<double>(df));
  c.p = bm::cdf(bm::complement(d, value));
  c.pLower = bm::cdf(d, value);
  return c;
}

std::vector<double> BinomialProbabilities(std::int64_t n, double p) {
  const Dist d(static_cast<double>(n), p);
  std::vector<double> terms;
  for (std::int64_t k = 0; k <= n; ++k) terms.push_back(Pmf(d, k));
  return terms;
}

ChiSquare GoodnessOfFit(const std::vector<std::int64_t>& observed, const std::vector<double>& expected) {
  constexpr double kLeastExpected = 5;
  std::vector<std::pair<double, double>> bins;  // observed, expected
  double o = 0, e = 0;
  for (std::size_t k = 0; k < observed.size() && k < expected.size(); ++k) {
    o += static_cast<double>(observed[k]);
    e += expected[k];
    if (e >= kLeastExpected) {
      bins.emplace_back(o, e);
      o = e = 0;
    }
  }
  if (!bins.empty()) {
    bins.back().first += o;
    bins.back().second += e;
  }
  if (bins.size() < 2) return {};
  double value = 0;
  for (const auto& [seen, wanted] : bins) value += (seen - wanted) * (seen - wanted) / wanted;
  return ChiSquareTest(value, static_cast<std::int64_t>(bins.size()) - 1);
}

namespace {

// Beyond this many steps the exact distribution of the spread gives way to
// the scaled chi-square.
constexpr double kMostDispersionWork = 2e7;

// The exact distribution of sum s_i^2 over `trials` trials of f flips each,
// s = 2 X - f with X ~ Bin(f, 1/2), indexed by the sum.
std::vector<double> SpreadDistribution(std::int64_t f, std::int64_t trials) {
  const Dist flip(static_cast<double>(f), 0.5);
  std::map<std::size_t, double> squares;  // s^2 and its probability
  for (std::int64_t x = 0; x <= f; ++x) squares[static_cast<std::size_t>((2 * x - f) * (2 * x - f))] += Pmf(flip, x);
  const std::vector<std::pair<std::size_t, double>> step(squares.begin(), squares.end());
  std::vector<double> dist(1, 1.0);
  for (std::int64_t t = 0; t < trials; ++t) {
    std::vector<double> next(dist.size() + static_cast<std::size_t>(f * f), 0.0);
    for (std::size_t v = 0; v < dist.size(); ++v) {
      if (dist[v] == 0) continue;
      for (const auto& [square, probability] : step) next[v + square] += dist[v] * probability;
    }
    dist = std::move(next);
  }
  return dist;
}

}  // namespace

Dispersion DispersionTest(const std::vector<std::int64_t>& flips, const std::vector<std::int64_t>& sums) {
  Dispersion d;
  d.trials = static_cast<std::int64_t>(std::min(flips.size(), sums.size()));
  double mean = 0, variance = 0;
  bool equal = true;
  for (std::int64_t i = 0; i < d.trials; ++i) {
    const auto f = static_cast<double>(flips[i]), s = static_cast<double>(sums[i]);
    d.value += s * s / f;
    mean += 1;
    variance += 2 - 2 / f;  // Var(s^2 / f) = (E s^4 - f^2) / f^2, E s^4 = 3 f^2 - 2 f
    equal = equal && flips[i] == flips[0];
  }
  if (variance <= 0) {
    d.pWider = d.pNarrower = d.pTwoSided = kNaN;
    return d;
  }
  const double f0 = static_cast<double>(flips[0]), t = static_cast<double>(d.trials);
  if (equal && t * t * f0 * f0 * f0 / 2 <= kMostDispersionWork) {
    d.method = DispersionMethod::kExact;
    const std::vector<double> dist = SpreadDistribution(flips[0], d.trials);
    std::int64_t observed = 0;
    for (std::int64_t i = 0; i < d.trials; ++i) observed += sums[i] * sums[i];
    double below = 0, at = 0;
    for (std::size_t v = 0; v < dist.size(); ++v) {
      if (static_cast<std::int64_t>(v) < observed) below += dist[v];
      if (static_cast<std::int64_t>(v) == observed) at = dist[v];
    }
    d.pNarrower = std::min(1.0, below + at);
    d.pWider = std::max(0.0, std::min(1.0, 1 - below));
  } else {
    d.method = DispersionMethod::kScaledChiSquare;
    const double scale = variance / (2 * mean), df = 2 * mean * mean / variance;
    const bm::chi_squared_distribution<double, Quiet> chi(df);
    d.pWider = bm::cdf(bm::complement(chi, d.value / scale));
    d.pNarrower = bm::cdf(chi, d.value / scale);
  }
  d.pTwoSided = std::min(1.0, 2 * std::min(d.pWider, d.pNarrower));
  return d;
}

const char* DispersionMethodName(DispersionMethod method) {
  switch (method) {
    case DispersionMethod::kNone: return "none";
    case DispersionMethod::kExact: return "exact";
    case DispersionMethod::kScaledChiSquare: return "scaled-chi-square";
  }
  return "none";
}

double StudentUpper(double t, double df) {
  if (std::isnan(t) || !(df > 0)) return kNaN;
  return bm::cdf(bm::complement(bm::students_t_distribution<double, Quiet>(df), t));
}

std::int64_t AttemptsForPower(double p0, double rate, double power, double alpha) {
  if (!(rate > p0) || rate >= 1) return 0;
  const bm::normal_distribution<double, Quiet> normal;
  const double za = bm::quantile(bm::complement(normal, alpha)), zb = bm::quantile(normal, power);
  const double root = (za * std::sqrt(p0 * (1 - p0)) + zb * std::sqrt(rate * (1 - rate))) / (rate - p0);
  return static_cast<std::int64_t>(std::ceil(root * root));
}

// The critical count c is the least with P(X >= c) <= alpha under chance.
double ExactPower(std::int64_t n, double p0, double rate, double alpha) {
  if (n <= 0) return kNaN;
  const Dist chance(static_cast<double>(n), p0), effect(static_cast<double>(n), rate);
  auto c = static_cast<std::int64_t>(bm::quantile(bm::complement(chance, alpha)));
  while (c > 0 && AtLeast(chance, c - 1) <= alpha) --c;
  while (c <= n && AtLeast(chance, c) > alpha) ++c;
  return c > n ? 0.0 : AtLeast(effect, c);
}

}  // namespace report
