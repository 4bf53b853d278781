// SPDX-License-Identifier: GPL-3.0-or-later
// The power of a protocol's plan, worked out before it is sealed: the
// probability that the study decides for an effect at each planned look
// and overall, under a hit rate the user gives and under chance (the
// plan's real type I error, looks and all), and the attempts a single
// fixed look would need for 80 % power.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "study/study.h"

namespace confirm {

// What the study may do at one look.
struct LookOdds {
  std::int32_t sessions = 0;  // the admitted sessions the look is planned at
  std::int64_t attempts = 0;  // their cards or flips
  double effect = 0;          // P(the look decides for an effect)
  double chance = 0;          // P(the look stops for chance)
};

// The walk of the cumulative hit count over the looks at one hit rate.
struct PlanOdds {
  double rate = 0;
  std::vector<LookOdds> looks;
  double effect = 0, chance = 0;  // over all looks
  double expectedSessions = 0;    // admitted sessions before the study ends
  double leftOut = 0;             // probability left out of the walk, at most
  std::int64_t largestStep = 1;   // the most hit counts a lattice point held
};

// How the walk was worked out: term by term over every hit count, or, for
// plans above kExactWalkWork, on a lattice whose step doubles as the walk
// widens, the increments summed into its cells (normal for the widest).
enum class WalkMethod { kExact, kCoarse };
// The operations of the exact walk (multiply-adds, the rule at each hit
// count weighed as a thousand or more) beyond which the coarse lattice
// is taken: about a second's work.
inline constexpr double kExactWalkWork = 2e9;

struct PlanPower {
  double rate = 0;         // as the user gave it, above chance
  double alternative = 0;  // the hit rate on the study's side: mirrored about chance for a missing study
  std::int64_t attemptsPerSession = 0;
  WalkMethod method = WalkMethod::kExact;
  double work = 0;  // operations the exact walk takes
  PlanOdds underEffect, underChance;
  // A single fixed look (the exact binomial test of the study's direction,
  // each side at alpha / 2 when two-sided) at alpha: the attempts for 80 %
  // power by the normal approximation, in whole sessions, and the exact
  // power of those sessions.
  double singleLookAlpha = 0.05;
  std::int64_t singleLookAttempts = 0;
  std::int64_t singleLookSessions = 0;
  double singleLookPower = 0;
};

// The cards or flips of one session the protocol plans.
std::int64_t AttemptsPerSession(const study::Protocol& protocol);

// The operations of the exact walk at hit rate p: the multiply-adds of
// each look's increment, and the rule at each hit count it carries.
double WalkOperations(const study::Protocol& protocol, double p);

// The walk of the protocol's rule over its looks when each attempt hits
// with probability `rate`, every session as long as planned; `points`:
// the most points of the coarse lattice.
PlanOdds WalkPlan(const study::Protocol& protocol, double rate, WalkMethod method, std::size_t points);

// The power of the plan at `rate`, a hit rate above chance.
PlanPower PowerOfPlan(const study::Protocol& protocol, double rate);

// What `vspstudy check` prints after its findings; `option` names the
// command-line option the rate came from.
void WritePowerText(const study::Protocol& protocol, const PlanPower& power, const char* option, std::ostream& out);

}  // namespace confirm
