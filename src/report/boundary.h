// SPDX-License-Identifier: GPL-3.0-or-later
// The simultaneous boundary of a cumulative-deviation plot: the band
// +-c sqrt(n p q) around chance, looked at after every set or trial, whose
// width c is the least that the walk of hits under chance leaves with
// probability at most alpha anywhere along its planned length. Worked out
// exactly, by carrying the distribution of hits of the walks still inside
// the band from one look to the next (the first-passage probability of the
// binomial walk).
#pragma once

#include <cstdint>
#include <vector>

namespace report {

// P(the walk of `looks` steps, step i adding Bin(looks[i], p) hits, is
// outside +-c sqrt(n p q) after some step).
double CrossingProbability(const std::vector<std::int64_t>& looks, double p, double c);

struct SimultaneousBoundary {
  double c = 0;          // the band is +-c sqrt(n p q)
  double crossing = 0;   // its crossing probability under chance (at most alpha)
  double pointwise = 0;  // the crossing probability of the pointwise envelope, c = 1.96
};

// The least c (to 1e-4) whose crossing probability is at most alpha.
SimultaneousBoundary FindBoundary(const std::vector<std::int64_t>& looks, double p, double alpha = 0.05);

}  // namespace report
