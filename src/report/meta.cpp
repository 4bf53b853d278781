// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/meta.h"

#include <cmath>
#include <limits>

#include "report/stats.h"

namespace report {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kZ95 = 1.959963984540054;

// The weighted mean of es with weights 1 / (se^2 + tau2), and its standard error.
std::pair<double, double> WeightedMean(const std::vector<EffectSize>& sessions, double tau2) {
  double sum = 0, weights = 0;
  for (const EffectSize& e : sessions) {
    const double w = 1 / (e.se * e.se + tau2);
    sum += w * e.es;
    weights += w;
  }
  return {sum / weights, 1 / std::sqrt(weights)};
}

// Ordinary least squares of y = es / se on x = 1 / se.
void Egger(const std::vector<EffectSize>& sessions, MetaAnalysis& m) {
  m.eggerIntercept = m.eggerSe = m.eggerT = m.pEgger = kNaN;
  const auto k = static_cast<double>(sessions.size());
  if (sessions.size() < 3) return;
  double mx = 0, my = 0;
  for (const EffectSize& e : sessions) {
    mx += 1 / e.se / k;
    my += e.es / e.se / k;
  }
  double sxx = 0, sxy = 0;
  for (const EffectSize& e : sessions) {
    sxx += (1 / e.se - mx) * (1 / e.se - mx);
    sxy += (1 / e.se - mx) * (e.es / e.se - my);
  }
  if (!(sxx > 1e-12 * mx * mx)) return;
  const double slope = sxy / sxx, intercept = my - slope * mx;
  double residuals = 0;
  for (const EffectSize& e : sessions) {
    const double r = e.es / e.se - intercept - slope / e.se;
    residuals += r * r;
  }
  const double sigma2 = residuals / (k - 2);
  m.eggerIntercept = intercept;
  m.eggerSe = std::sqrt(sigma2 * (1 / k + mx * mx / sxx));
  m.eggerT = intercept / m.eggerSe;
  m.pEgger = std::isfinite(m.eggerT) ? std::min(1.0, 2 * StudentUpper(std::fabs(m.eggerT), k - 2))
                                     : (intercept == 0 ? 1.0 : 0.0);
}

}  // namespace

ForestRow ForestRowOf(double es, std::int64_t n) {
  const double se = 1 / std::sqrt(static_cast<double>(n));
  return {.es = es, .se = se, .low = es - kZ95 * se, .high = es + kZ95 * se};
}

MetaAnalysis Meta(const std::vector<EffectSize>& sessions) {
  MetaAnalysis m;
  m.k = static_cast<int>(sessions.size());
  if (m.k == 0) {
    m.fixed = m.fixedSe = m.q = m.pQ = m.tau2 = m.i2 = m.random = m.randomSe = kNaN;
    m.randomLow = m.randomHigh = m.randomZ = m.pRandom = kNaN;
    m.eggerIntercept = m.eggerSe = m.eggerT = m.pEgger = kNaN;
    return m;
  }
  std::tie(m.fixed, m.fixedSe) = WeightedMean(sessions, 0);
  double w = 0, w2 = 0;
  for (const EffectSize& e : sessions) {
    const double wi = 1 / (e.se * e.se);
    m.q += wi * (e.es - m.fixed) * (e.es - m.fixed);
    w += wi;
    w2 += wi * wi;
  }
  const double df = m.k - 1;
  if (m.k >= 2) {
    m.pQ = ChiSquareTest(m.q, m.k - 1).p;
    m.tau2 = std::max(0.0, (m.q - df) / (w - w2 / w));
    m.i2 = m.q > 0 ? std::max(0.0, (m.q - df) / m.q) : 0.0;
  } else {
    m.q = m.pQ = m.tau2 = m.i2 = kNaN;
  }
  std::tie(m.random, m.randomSe) = WeightedMean(sessions, m.k >= 2 ? m.tau2 : 0);
  m.randomLow = m.random - kZ95 * m.randomSe;
  m.randomHigh = m.random + kZ95 * m.randomSe;
  m.randomZ = m.random / m.randomSe;
  m.pRandom = NormalUpper(m.randomZ);
  Egger(sessions, m);
  return m;
}

}  // namespace report
