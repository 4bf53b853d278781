// SPDX-License-Identifier: GPL-3.0-or-later
// The power of any sound protocol's plan: every look's probabilities lie in
// [0, 1] and add up to at most 1 over the looks, and the sessions expected
// lie within the plan, under the exact walk and on the coarse lattice.
// Plans of many looks, or whose exact walk is long, are left to the tests,
// so that a run stays well inside the fuzzer's time limit.
#include "confirm/power.h"
#include "fuzzsupport.h"

namespace {

constexpr std::size_t kMostLooks = 16;
constexpr double kMostOperations = 5e7;
constexpr std::size_t kLatticePoints = 64;
constexpr double kSlack = 1e-9;

void RequireSound(const study::Protocol& p, const confirm::PlanOdds& odds) {
  fuzz::Require(odds.looks.size() == p.looks.size(), "a look missing from the walk");
  double effect = 0, chance = 0;
  for (const confirm::LookOdds& look : odds.looks) {
    fuzz::Require(look.effect >= 0 && look.effect <= 1 + kSlack, "a look's effect outside [0, 1]");
    fuzz::Require(look.chance >= 0 && look.chance <= 1 + kSlack, "a look's stop for chance outside [0, 1]");
    effect += look.effect;
    chance += look.chance;
  }
  fuzz::Require(effect + chance <= 1 + kSlack, "the looks' outcomes add up to more than 1");
  fuzz::Require(p.rule != study::Rule::kFixed || chance == 0, "the fixed rule stopped for chance");
  fuzz::Require(odds.leftOut >= 0 && odds.leftOut < 1e-6, "the walk left out too much");
  fuzz::Require(odds.expectedSessions >= p.looks.front() - kSlack && odds.expectedSessions <= p.looks.back() + kSlack,
                "sessions expected outside the plan");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  study::Protocol p;
  if (!study::ReadProtocol(fuzz::Bytes(data, size), p).empty() || p.looks.size() > kMostLooks) return 0;
  const double rate = p.test == "KN" ? 0.501 : 0.21;
  bool small = true;
  for (const double r : {rate, p.Chance()}) {
    RequireSound(p, confirm::WalkPlan(p, r, confirm::WalkMethod::kCoarse, kLatticePoints));
    small = small && confirm::WalkOperations(p, r) <= kMostOperations;
    if (small) RequireSound(p, confirm::WalkPlan(p, r, confirm::WalkMethod::kExact, 0));
  }
  if (!small) return 0;
  const confirm::PlanPower power = confirm::PowerOfPlan(p, rate);
  fuzz::Require(power.method == confirm::WalkMethod::kExact, "a small plan not walked exactly");
  fuzz::Require(power.singleLookSessions >= 1 && power.singleLookAttempts >= 1, "no single look");
  fuzz::Require(power.singleLookPower >= 0.5 && power.singleLookPower <= 1 + kSlack,
                "the single look's power far from the 80 % it is planned for");
  return 0;
}
