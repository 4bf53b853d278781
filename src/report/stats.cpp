#include "report/stats.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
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

// Bayes factor of a Beta(a, b) prior on the hit rate against chance p:
// B(k + a, n - k + b) / B(a, b) / (p^k q^(n-k)).
double LogBayesFactor(std::int64_t hits, std::int64_t n, double p, double a, double b) {
  const auto k = static_cast<double>(hits), m = static_cast<double>(n - hits);
  return LogBeta(k + a, m + b) - LogBeta(a, b) - LogChanceLikelihood(hits, n, p);
}

double BayesFactor(std::int64_t hits, std::int64_t n, double p, double a, double b) {
  return std::exp(LogBayesFactor(hits, n, p, a, b));
}

}  // namespace

BinomialStats Binomial(std::int64_t hits, std::int64_t n, int choices) {
  BinomialStats s;
  s.n = n;
  s.hits = hits;
  s.chance = 1.0 / choices;
  s.expected = static_cast<double>(n) * s.chance;
  if (n <= 0 || hits < 0 || hits > n) {
    s.hitRate = s.ciLow = s.ciHigh = s.pExact = s.pMid = s.pMissing = s.pTwoSided = kNaN;
    s.z = s.zCorrected = s.es = s.pi = s.bf10Uniform = s.bf10Small = kNaN;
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
  s.bf10Uniform = BayesFactor(hits, n, p, 1, 1);
  s.bf10Small = BayesFactor(hits, n, p, kSmallPriorConcentration * p, kSmallPriorConcentration * q);
  return s;
}

double BayesFactor10(std::int64_t hits, std::int64_t n, double p0, const BetaPrior& prior) {
  if (n < 0 || hits < 0 || hits > n || !(p0 > 0 && p0 < 1) || !(prior.a > 0 && prior.b > 0)) return kNaN;
  const double logWhole = LogBayesFactor(hits, n, p0, prior.a, prior.b);
  if (prior.side == PriorSide::kBoth) return std::exp(logWhole);
  // The share of the prior, and of the posterior, on the prior's side of
  // chance: the truncated prior's factor is the whole one times their ratio.
  const auto k = static_cast<double>(hits), m = static_cast<double>(n - hits);
  const bool above = prior.side == PriorSide::kHitting;
  auto side = [&](double a, double b) { return above ? bm::ibetac(a, b, p0, Quiet()) : bm::ibeta(a, b, p0, Quiet()); };
  return std::exp(logWhole + std::log(side(k + prior.a, m + prior.b)) - std::log(side(prior.a, prior.b)));
}

const BinomialStats& BinomialCache::Get(std::int64_t hits, std::int64_t n, int choices) {
  auto key = std::make_tuple(hits, n, choices);
  auto it = known_.find(key);
  if (it == known_.end()) it = known_.emplace(key, Binomial(hits, n, choices)).first;
  return it->second;
}

double NormalUpper(double z) {
  if (std::isnan(z)) return kNaN;
  return bm::cdf(bm::complement(bm::normal_distribution<double, Quiet>(), z));
}

double StoufferZ(const std::vector<double>& z, const std::vector<std::int64_t>& n) {
  double weighted = 0, total = 0;
  for (std::size_t i = 0; i < z.size() && i < n.size(); ++i) {
    if (n[i] <= 0 || std::isnan(z[i])) continue;
    weighted += std::sqrt(static_cast<double>(n[i])) * z[i];
    total += static_cast<double>(n[i]);
  }
  return total > 0 ? weighted / std::sqrt(total) : kNaN;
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

}  // namespace report
