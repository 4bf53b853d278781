// SPDX-License-Identifier: GPL-3.0-or-later
// The power of a protocol's plan: the cumulative hit count walked from
// look to look, the distribution of its value carried term by term, the
// study's own rule applied at every hit count of every look. What a look
// stops leaves the walk; the rest goes on to the next look.
#include "confirm/power.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "confirm/confirm.h"
#include "report/stats.h"

namespace confirm {

namespace {

namespace bm = boost::math;

// An increment's terms are kept within this many standard deviations of
// its mean; the mass beyond is left out and counted.
constexpr double kWindowSd = 10;
// Hit counts at either end of the walk below this probability are left
// out and counted.
constexpr double kNegligible = 1e-20;
// Increments of up to this many terms are summed term by term into the
// lattice's cells; wider ones, near normal, take the normal's cell masses.
constexpr double kBinnedTerms = 65536;
// On the coarse lattice the walk starts on single hit counts and
// doubles its step whenever it, or the next increment, would span more
// lattice points than this: fewer for plans of very many looks (the rule
// is applied at both ends of every cell of every look), never fewer than
// the least.
constexpr std::size_t kCoarsePoints = 2000, kLeastCoarsePoints = 50;
// The single fixed look is planned for this power.
constexpr double kTargetPower = 0.8;

// The distribution of the cumulative hit count: mass[i] at base + i * step.
struct Lattice {
  std::int64_t base = 0, step = 1;
  std::vector<double> mass;
};

// The distribution of an increment's hits on the lattice: mass[m] at
// first + m * step, and the mass that was left out.
struct Kernel {
  std::int64_t first = 0;
  std::vector<double> mass;
  double leftOut = 0;
};

double StandardDeviation(std::int64_t n, double p) { return std::sqrt(static_cast<double>(n) * p * (1 - p)); }

// The hit counts an increment of n attempts carries at either method.
double Width(std::int64_t n, double p) {
  return std::min(static_cast<double>(n) + 1, 2 * kWindowSd * StandardDeviation(n, p) + 3);
}

// The binomial terms of n attempts at rate p, term by term: the mode's
// term, and from it outwards the ratio of neighbouring terms.
Kernel ExactKernel(std::int64_t n, double p) {
  const bm::binomial_distribution<double> d(static_cast<double>(n), p);
  const double mean = static_cast<double>(n) * p, reach = kWindowSd * StandardDeviation(n, p) + 1;
  const auto lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(mean - reach)));
  const auto hi = std::min<std::int64_t>(n, static_cast<std::int64_t>(std::ceil(mean + reach)));
  const auto mode = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(mean + p)), lo, hi);
  const double odds = p / (1 - p);
  Kernel k;
  k.first = lo;
  k.mass.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
  auto at = [&](std::int64_t j) -> double& { return k.mass[static_cast<std::size_t>(j - lo)]; };
  at(mode) = bm::pdf(d, static_cast<double>(mode));
  for (std::int64_t j = mode; j < hi; ++j)
    at(j + 1) = at(j) * static_cast<double>(n - j) / static_cast<double>(j + 1) * odds;
  for (std::int64_t j = mode; j > lo; --j)
    at(j - 1) = at(j) * static_cast<double>(j) / static_cast<double>(n - j + 1) / odds;
  if (lo > 0) k.leftOut += bm::cdf(d, static_cast<double>(lo - 1));
  if (hi < n) k.leftOut += bm::cdf(bm::complement(d, static_cast<double>(hi)));
  return k;
}

// The binomial terms summed into the lattice's cells of `step` hit counts
// centred on multiples of the step; a term halfway between two cells goes
// half to each.
Kernel BinnedKernel(std::int64_t n, double p, std::int64_t step) {
  const Kernel terms = ExactKernel(n, p);
  Kernel k;
  const std::int64_t firstCell = terms.first / step + (2 * (terms.first % step) > step ? 1 : 0);
  k.first = firstCell * step;
  k.leftOut = terms.leftOut;
  for (std::size_t i = 0; i < terms.mass.size(); ++i) {
    const std::int64_t count = terms.first + static_cast<std::int64_t>(i), below = count / step;
    const std::int64_t twice = 2 * (count % step);
    auto add = [&](std::int64_t cell, double mass) {
      const auto at = static_cast<std::size_t>(cell - firstCell);
      if (k.mass.size() <= at) k.mass.resize(at + 1, 0.0);
      k.mass[at] += mass;
    };
    if (twice < step) {
      add(below, terms.mass[i]);
    } else if (twice > step) {
      add(below + 1, terms.mass[i]);
    } else {
      add(below, terms.mass[i] / 2);
      add(below + 1, terms.mass[i] / 2);
    }
  }
  return k;
}

// The normal density's mass on each lattice cell of `step` hit counts,
// with the binomial's mean and variance.
Kernel NormalKernel(std::int64_t n, double p, std::int64_t step) {
  const bm::normal_distribution<double> normal;
  const double mean = static_cast<double>(n) * p, sd = StandardDeviation(n, p), s = static_cast<double>(step);
  const auto lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((mean - kWindowSd * sd) / s)));
  const auto hi = static_cast<std::int64_t>(std::ceil((mean + kWindowSd * sd) / s));
  auto below = [&](double edge) { return bm::cdf(normal, (edge - mean) / sd); };
  Kernel k;
  k.first = lo * step;
  for (std::int64_t m = lo; m <= hi; ++m) {
    const double centre = static_cast<double>(m) * s;
    k.mass.push_back(below(centre + s / 2) - below(centre - s / 2));
  }
  k.leftOut = below(static_cast<double>(lo) * s - s / 2) + (1 - below(static_cast<double>(hi) * s + s / 2));
  return k;
}

Lattice Convolve(const Lattice& walk, const Kernel& kernel) {
  Lattice next{walk.base + kernel.first, walk.step, std::vector<double>(walk.mass.size() + kernel.mass.size() - 1)};
  for (std::size_t i = 0; i < walk.mass.size(); ++i) {
    const double m = walk.mass[i];
    if (m == 0) continue;
    for (std::size_t j = 0; j < kernel.mass.size(); ++j) next.mass[i + j] += m * kernel.mass[j];
  }
  return next;
}

// Drops the negligible hit counts at both ends; their mass.
double Trim(Lattice& walk) {
  double dropped = 0;
  std::size_t from = 0, to = walk.mass.size();
  while (from < to && walk.mass[from] < kNegligible) dropped += walk.mass[from++];
  while (to > from && walk.mass[to - 1] < kNegligible) dropped += walk.mass[--to];
  walk.mass = std::vector<double>(walk.mass.begin() + static_cast<std::ptrdiff_t>(from),
                                  walk.mass.begin() + static_cast<std::ptrdiff_t>(to));
  walk.base += static_cast<std::int64_t>(from) * walk.step;
  return dropped;
}

// Doubles the lattice's step: a point on the new lattice keeps its own
// mass, a point between two shares its mass half and half (the mean stays,
// the variance grows by a quarter of the old step squared on those).
void Coarsen(Lattice& walk) {
  std::vector<double> coarse(walk.mass.size() / 2 + 1);
  for (std::size_t i = 0; i < walk.mass.size(); ++i) {
    if (i % 2 == 0) {
      coarse[i / 2] += walk.mass[i];
    } else {
      coarse[i / 2] += walk.mass[i] / 2;
      coarse[i / 2 + 1] += walk.mass[i] / 2;
    }
  }
  walk.mass = std::move(coarse);
  walk.step *= 2;
}

enum class Outcome { kGoesOn, kEffect, kChance };

// The rule's verdict on these counts, as a look would journal it: an
// effect is a stop for it, or the fixed rule's significant result.
Outcome OutcomeAt(const study::Protocol& protocol, const Counts& counts, bool lastLook) {
  const RuleResult r = ApplyRule(protocol, counts, lastLook);
  if (r.decision == study::Decision::kStopEffect || Member(r.figures, "significant") == true) return Outcome::kEffect;
  return r.decision == study::Decision::kStopChance ? Outcome::kChance : Outcome::kGoesOn;
}

// How the rule sends a lattice cell around counts.hits: the cell spans
// `step` hit counts' widths centred on it (the count k spans k - 1/2 to
// k + 1/2), so its first and last counts may lie half in it. The verdicts
// at those two; where they differ, the count where the verdict changes
// (found by bisection) splits the cell's mass in proportion. A cell of one
// count has one verdict.
std::vector<std::pair<Outcome, double>> CellShares(const study::Protocol& protocol, const Counts& counts,
                                                   std::int64_t step, bool lastLook) {
  const std::int64_t first = std::clamp<std::int64_t>(counts.hits - step / 2, 0, counts.n);
  const std::int64_t last = std::clamp<std::int64_t>(counts.hits + step / 2, 0, counts.n);
  auto at = [&](std::int64_t hits) { return OutcomeAt(protocol, {counts.sessions, counts.n, hits}, lastLook); };
  const Outcome low = at(first);
  if (last == first) return {{low, 1.0}};
  const Outcome high = at(last);
  if (high == low) return {{low, 1.0}};
  std::int64_t below = first, above = last;  // the verdicts low and high
  while (above - below > 1) {
    const std::int64_t middle = below + (above - below) / 2;
    (at(middle) == low ? below : above) = middle;
  }
  const double s = static_cast<double>(step), start = static_cast<double>(counts.hits) - s / 2;
  const double lowShare = std::clamp((static_cast<double>(above) - 0.5 - start) / s, 0.0, 1.0);
  return {{low, lowShare}, {high, 1 - lowShare}};
}

// What applying the rule at one hit count costs, in multiply-adds of the
// walk: the Bayes factors' integrals cost the most.
double RuleCost(const study::Protocol& protocol) {
  return protocol.rule == study::Rule::kSequentialBayes ? 5000.0 * static_cast<double>(protocol.priors.size()) : 1000;
}

// The most points of the coarse lattice: a look costs about
// points^2 multiply-adds and the rule at 4 points per lattice point.
std::size_t CoarsePoints(const study::Protocol& protocol) {
  const double looks = static_cast<double>(protocol.looks.size());
  std::size_t points = kCoarsePoints;
  auto work = [&](double n) { return looks * (n * n + 4 * n * RuleCost(protocol)); };
  while (points > kLeastCoarsePoints && work(static_cast<double>(points)) > kExactWalkWork) points = points * 4 / 5;
  return std::max(points, kLeastCoarsePoints);
}

// The exact power of one fixed look of n attempts at alpha on the study's
// side; a two-sided study's with each side at alpha / 2.
double SingleLookPower(const study::Protocol& protocol, std::int64_t sessions, double alternative, double alpha) {
  const std::int64_t n = AttemptsPerSession(protocol) * sessions;
  const double p0 = protocol.Chance();
  // Misses of the missing side are hits of the other: X <= k is n - X >= n - k.
  auto missing = [&](double level) { return report::ExactPower(n, 1 - p0, 1 - alternative, level); };
  switch (protocol.direction) {
    case study::Direction::kHitting: return report::ExactPower(n, p0, alternative, alpha);
    case study::Direction::kMissing: return missing(alpha);
    case study::Direction::kTwoSided: break;
  }
  return report::ExactPower(n, p0, alternative, alpha / 2) + missing(alpha / 2);
}

std::string Figure(double value, const char* format = "%.4g") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Unit(const study::Protocol& protocol) { return protocol.test == "KN" ? "flips" : "cards"; }

// One row of the table: look, sessions, attempts, effect, stop for chance.
void WriteRow(const std::string& look, const std::string& sessions, const std::string& attempts, double effect,
              std::optional<double> chance, std::ostream& out) {
  char row[128];
  std::snprintf(row, sizeof row, "    %4s %9s %12s %11s", look.c_str(), sessions.c_str(), attempts.c_str(),
                Figure(effect).c_str());
  out << row;
  if (chance) {
    std::snprintf(row, sizeof row, " %16s", Figure(*chance).c_str());
    out << row;
  }
}

void WriteOdds(const study::Protocol& protocol, const PlanOdds& odds, std::ostream& out) {
  const bool stopsForChance = protocol.rule != study::Rule::kFixed;
  auto chanceOf = [&](double chance) { return stopsForChance ? std::optional<double>(chance) : std::nullopt; };
  out << "    look  sessions " << std::string(12 - Unit(protocol).size(), ' ') << Unit(protocol) << "      effect"
      << (stopsForChance ? "  stop for chance" : "") << "\n";
  for (std::size_t j = 0; j < odds.looks.size(); ++j) {
    const LookOdds& look = odds.looks[j];
    WriteRow(std::to_string(j + 1), std::to_string(look.sessions), std::to_string(look.attempts), look.effect,
             chanceOf(look.chance), out);
    out << "\n";
  }
  WriteRow("all", "", "", odds.effect, chanceOf(odds.chance), out);
  if (stopsForChance) out << "  neither " << Figure(std::max(0.0, 1 - odds.effect - odds.chance - odds.leftOut));
  out << "\n    sessions expected: " << Figure(odds.expectedSessions, "%.1f") << "\n";
}

}  // namespace

std::int64_t AttemptsPerSession(const study::Protocol& protocol) {
  const std::int64_t trials = protocol.trialsPerSession;
  return protocol.test == "KN" ? trials * protocol.flipsPerTrial : trials * 25;
}

double WalkOperations(const study::Protocol& protocol, double p) {
  const std::int64_t perSession = AttemptsPerSession(protocol);
  double work = 0;
  std::int64_t before = 0;
  for (std::int32_t sessions : protocol.looks) {
    const std::int64_t attempts = perSession * sessions;
    work += Width(before, p) * Width(attempts - before, p) + RuleCost(protocol) * Width(attempts, p);
    before = attempts;
  }
  return work;
}

PlanOdds WalkPlan(const study::Protocol& protocol, double rate, WalkMethod method, std::size_t points) {
  PlanOdds odds;
  odds.rate = rate;
  const std::int64_t perSession = AttemptsPerSession(protocol);
  Lattice walk{0, 1, {1.0}};
  std::int64_t before = 0;
  std::int32_t sessionsBefore = 0;
  double going = 1;  // P(the study reaches this look)
  for (std::size_t j = 0; j < protocol.looks.size(); ++j) {
    LookOdds look{protocol.looks[j], perSession * protocol.looks[j]};
    odds.expectedSessions += going * (look.sessions - sessionsBefore);
    const std::int64_t increment = look.attempts - before;
    if (method == WalkMethod::kCoarse) {
      auto spans = [&](double width) { return width / static_cast<double>(walk.step) > static_cast<double>(points); };
      while (spans(static_cast<double>(walk.mass.size() * walk.step)) || spans(Width(increment, rate))) Coarsen(walk);
    }
    const Kernel kernel = walk.step == 1                           ? ExactKernel(increment, rate)
                          : Width(increment, rate) <= kBinnedTerms ? BinnedKernel(increment, rate, walk.step)
                                                                   : NormalKernel(increment, rate, walk.step);
    odds.largestStep = std::max(odds.largestStep, walk.step);
    walk = Convolve(walk, kernel);
    odds.leftOut += kernel.leftOut;
    const bool last = j + 1 == protocol.looks.size();
    for (std::size_t i = 0; i < walk.mass.size(); ++i) {
      if (walk.mass[i] == 0) continue;
      const std::int64_t at = walk.base + static_cast<std::int64_t>(i) * walk.step;
      const double mass = walk.mass[i];
      for (const auto& [outcome, share] : CellShares(protocol, {look.sessions, look.attempts, at}, walk.step, last)) {
        if (outcome == Outcome::kGoesOn) continue;
        (outcome == Outcome::kEffect ? look.effect : look.chance) += share * mass;
        walk.mass[i] -= share * mass;
      }
    }
    odds.leftOut += Trim(walk);
    going = 0;
    for (double m : walk.mass) going += m;
    odds.effect += look.effect;
    odds.chance += look.chance;
    odds.looks.push_back(look);
    before = look.attempts;
    sessionsBefore = look.sessions;
  }
  return odds;
}

PlanPower PowerOfPlan(const study::Protocol& protocol, double rate) {
  PlanPower power;
  const double p0 = protocol.Chance();
  power.rate = rate;
  power.alternative = protocol.direction == study::Direction::kMissing ? 2 * p0 - rate : rate;
  power.attemptsPerSession = AttemptsPerSession(protocol);
  power.work = std::max(WalkOperations(protocol, power.alternative), WalkOperations(protocol, p0));
  const std::size_t points = power.work > kExactWalkWork ? CoarsePoints(protocol) : 0;
  if (points > 0) power.method = WalkMethod::kCoarse;
  power.underEffect = WalkPlan(protocol, power.alternative, power.method, points);
  power.underChance = WalkPlan(protocol, p0, power.method, points);

  power.singleLookAlpha = protocol.rule == study::Rule::kSequentialBayes ? 0.05 : protocol.alpha;
  const double alpha = power.singleLookAlpha;
  switch (protocol.direction) {
    case study::Direction::kHitting:
      power.singleLookAttempts = report::AttemptsForPower(p0, rate, kTargetPower, alpha);
      break;
    case study::Direction::kMissing:
      power.singleLookAttempts = report::AttemptsForPower(1 - p0, 1 - power.alternative, kTargetPower, alpha);
      break;
    // Each side at alpha / 2; the far side adds almost nothing.
    case study::Direction::kTwoSided:
      power.singleLookAttempts = report::AttemptsForPower(p0, rate, kTargetPower, alpha / 2);
      break;
  }
  const std::int64_t perSession = std::max<std::int64_t>(1, power.attemptsPerSession);
  power.singleLookSessions = (power.singleLookAttempts + perSession - 1) / perSession;
  power.singleLookPower = SingleLookPower(protocol, power.singleLookSessions, power.alternative, alpha);
  return power;
}

void WritePowerText(const study::Protocol& protocol, const PlanPower& power, const char* option, std::ostream& out) {
  out << "Power of the plan (" << study::DirectionName(protocol.direction) << ", " << study::RuleName(protocol.rule)
      << ", " << power.attemptsPerSession << " " << Unit(protocol) << " a session, each as planned)\n";
  out << "  at a hit rate of " << Figure(power.alternative);
  if (power.alternative != power.rate) {
    out << " (" << Figure(power.rate) << " of " << option << " on the missing side)";
  } else {
    out << " (" << option << ")";
  }
  out << ":\n";
  WriteOdds(protocol, power.underEffect, out);
  out << "  under chance (" << Figure(protocol.Chance()) << "), the plan's real type I error";
  if (protocol.rule != study::Rule::kSequentialBayes) out << " (nominal alpha " << Figure(protocol.alpha) << ")";
  out << ":\n";
  WriteOdds(protocol, power.underChance, out);
  out << "  a single fixed look for 80 % power, the exact " << study::DirectionName(protocol.direction)
      << " test at alpha " << Figure(power.singleLookAlpha);
  if (protocol.direction == study::Direction::kTwoSided)
    out << "\n    (each side at " << Figure(power.singleLookAlpha / 2) << ")";
  out << ":\n    " << power.singleLookAttempts << " " << Unit(protocol)
      << " by the normal approximation: " << power.singleLookSessions
      << (power.singleLookSessions == 1 ? " session" : " sessions") << ", exact power " << Figure(power.singleLookPower)
      << "\n";
  if (power.method == WalkMethod::kExact) {
    out << "  worked out exactly: the binomial walk over the looks' cumulative counts,\n"
           "    the rule at every hit count of every look (left out: at most "
        << Figure(std::max(power.underEffect.leftOut, power.underChance.leftOut), "%.1e") << ")\n";
  } else {
    out << "  worked out approximately (the exact walk would take " << Figure(power.work, "%.2g")
        << " operations,\n    above " << Figure(kExactWalkWork, "%.2g") << "): on a lattice of up to "
        << std::max(power.underEffect.largestStep, power.underChance.largestStep)
        << " hit counts a point,\n    each increment's binomial terms summed into its cells (normal masses\n    beyond "
        << Figure(kBinnedTerms, "%.0f") << " terms), each cell split where the rule's verdict changes\n";
  }
}

}  // namespace confirm
