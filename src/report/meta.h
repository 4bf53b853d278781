// SPDX-License-Identifier: GPL-3.0-or-later
// Meta-analysis of sessions: each session's effect size z / sqrt(N) with its
// standard error 1 / sqrt(N) (the spread of the effect size under chance),
// pooled with fixed and DerSimonian-Laird random effects, and Egger's test of
// small-study effects.
#pragma once

#include <cstdint>
#include <vector>

namespace report {

struct EffectSize {
  double es = 0, se = 0;  // z / sqrt(n), 1 / sqrt(n)
};

// A session's effect size with its 95 % interval es +- 1.96 se, as the
// forest plot and the JSON's meta-analysis give it (NaN without attempts).
struct ForestRow {
  double es = 0, se = 0, low = 0, high = 0;
};
ForestRow ForestRowOf(double es, std::int64_t n);

struct MetaAnalysis {
  int k = 0;                             // sessions with attempts
  double fixed = 0, fixedSe = 0;         // inverse-variance weighted mean
  double q = 0, pQ = 1;                  // Cochran's Q on k - 1 df, P(chi-square >= Q)
  double tau2 = 0, i2 = 0;               // DerSimonian-Laird between-session variance; I^2 (0..1)
  double random = 0, randomSe = 0;       // random-effects mean and its standard error
  double randomLow = 0, randomHigh = 0;  // its 95 % interval
  double randomZ = 0, pRandom = 1;       // random / randomSe, P(Z >= randomZ)
  // Egger's regression of es / se on 1 / se: intercept, its standard error,
  // t on k - 2 df and its two-sided p. NaN below three sessions or when
  // every session has the same standard error.
  double eggerIntercept = 0, eggerSe = 0, eggerT = 0, pEgger = 1;
};

// NaN figures where k is too small: nothing below one session, no Q, tau^2
// or I^2 below two.
MetaAnalysis Meta(const std::vector<EffectSize>& sessions);

}  // namespace report
