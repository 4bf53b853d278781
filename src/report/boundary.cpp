// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/boundary.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <cmath>

namespace report {

namespace {

constexpr double kPointwiseZ = 1.959963984540054;
// A step's hit counts further than this many standard deviations from its
// mean carry less than 1e-18 of its probability and are left out.
constexpr double kStepTail = 9;

// The pmf of Bin(f, p) over [first, first + size).
struct Step {
  std::int64_t first = 0;
  std::vector<double> pmf;
};

Step StepOf(std::int64_t f, double p) {
  const boost::math::binomial_distribution<double> d(static_cast<double>(f), p);
  const double sd = std::sqrt(static_cast<double>(f) * p * (1 - p)), mean = static_cast<double>(f) * p;
  Step step;
  step.first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(mean - kStepTail * sd)));
  const std::int64_t last = std::min<std::int64_t>(f, static_cast<std::int64_t>(std::ceil(mean + kStepTail * sd)));
  for (std::int64_t x = step.first; x <= last; ++x) step.pmf.push_back(boost::math::pdf(d, static_cast<double>(x)));
  return step;
}

}  // namespace

double CrossingProbability(const std::vector<std::int64_t>& looks, double p, double c) {
  std::int64_t first = 0;  // the hit count of alive[0]
  std::vector<double> alive = {1.0};
  std::int64_t n = 0;
  for (const std::int64_t f : looks) {
    if (f <= 0) continue;
    const Step step = StepOf(f, p);
    std::vector<double> next(alive.size() + step.pmf.size() - 1, 0.0);
    for (std::size_t i = 0; i < alive.size(); ++i) {
      if (alive[i] == 0) continue;
      for (std::size_t j = 0; j < step.pmf.size(); ++j) next[i + j] += alive[i] * step.pmf[j];
    }
    first += step.first;
    n += f;
    const double centre = static_cast<double>(n) * p, half = c * std::sqrt(static_cast<double>(n) * p * (1 - p));
    // Keep the counts strictly inside the band.
    std::size_t lo = 0, hi = next.size();
    while (lo < hi && static_cast<double>(first + static_cast<std::int64_t>(lo)) - centre <= -half) ++lo;
    while (hi > lo && static_cast<double>(first + static_cast<std::int64_t>(hi) - 1) - centre >= half) --hi;
    alive.assign(next.begin() + static_cast<long>(lo), next.begin() + static_cast<long>(hi));
    first += static_cast<std::int64_t>(lo);
    if (alive.empty()) return 1.0;
  }
  double inside = 0;
  for (const double mass : alive) inside += mass;
  return std::clamp(1 - inside, 0.0, 1.0);
}

SimultaneousBoundary FindBoundary(const std::vector<std::int64_t>& looks, double p, double alpha) {
  SimultaneousBoundary b;
  double lo = 0, hi = 8;  // crossing(lo) > alpha >= crossing(hi)
  while (hi - lo > 1e-4) {
    const double mid = (lo + hi) / 2;
    (CrossingProbability(looks, p, mid) <= alpha ? hi : lo) = mid;
  }
  b.c = hi;
  b.crossing = CrossingProbability(looks, p, hi);
  b.pointwise = CrossingProbability(looks, p, kPointwiseZ);
  return b;
}

}  // namespace report
