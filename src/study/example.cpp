// SPDX-License-Identifier: GPL-3.0-or-later
// The example protocol `vspstudy init` writes (doc/study-example.toml is
// the same text).
#include "study/study.h"

namespace study {

namespace {

constexpr std::string_view kExample = R"(# A study protocol for the Vespran Tester.
#
# Write it before the first session, check it with `vspstudy check FILE`,
# then seal it with `vspstudy seal FILE DIR`: the journal of the data
# directory keeps its hash and its whole text from then on, and any later
# change to the file is found by `vspreport --verify`. Sessions of the
# study are run with `vsptest3 --study ID`, which refuses anything the
# protocol does not plan; `vspstudy look ID` decides only at the looks
# planned below. Lines starting with # are comments.

[study]
# Letters, digits and hyphens; unique in the data directory.
id = "clairvoyance-2027"
title = "Clairvoyance with a hardware generator"
# Free text: what is predicted, in words a reviewer can hold you to.
hypothesis = """
Selected subjects call more Clairvoyance cards correctly than the chance
rate of 1 in 5."""

[design]
# CL Clairvoyance, PC Precognition, TL Telepathy, KN Psychokinesis.
test = "CL"
# hitting (above chance), missing (below chance) or two-sided.
direction = "hitting"
# The subject file codes the study admits, or "any".
subjects = ["001", "002", "003"]
# Where targets come from: system (the operating system's generator),
# device:PATH (a hardware generator), or classic (the clock-seeded
# generator of the original program; allowed, but every output says so).
source = "system"
# Sets of 25 cards per session (trials for psychokinesis); the subject
# form offers this number and takes no other.
trials_per_session = 4
# Psychokinesis only: flips per trial, which must equal the setup file's
# value when a session starts.
# flips_per_trial = 501
# Only for a study run at several sites that publish with vspsync: the
# sites whose sessions vspreport --study pools when it reads their
# publication repository (each site seals this same file).
# sites = ["lab-north", "lab-south"]

[analysis]
# fixed: one look, the exact one-sided binomial p against alpha.
# sprt: Wald's sequential probability ratio test of chance against the
#   hit rate p1, with error rates alpha and beta, checked only at the looks.
# sequential-bayes: Bayes factors BF10 under every named prior, checked only
#   at the looks: stop for the effect when all are >= bf_upper, for chance
#   when all are <= bf_lower.
rule = "sprt"
# Admitted sessions at each look, rising; fixed has one.
looks = [10, 20, 30]
# Sessions started under the study, at most (excluded ones count too).
max_sessions = 36
alpha = 0.05
beta = 0.2
p1 = 0.25
# For sequential-bayes instead of alpha, beta and p1:
# priors = ["uniform-hitting", "small-effect-hitting", "replication"]
# replication = "120/500"   # hits/cards of earlier data: Beta(1+120, 1+380)
# bf_upper = 10
# bf_lower = 0.1

[exclusions]
# Sessions left out of the confirmatory analysis, by how they ended:
# stopped, interrupted, file-error, source-failure. Decided now, never
# afterwards; excluded sessions are listed in the report with the reason.
ended = ["source-failure", "file-error", "interrupted"]
)";

}  // namespace

std::string_view ExampleProtocol() { return kExample; }

}  // namespace study
