// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module RNDVERIF
// The baseline run of the random-number generator.
#pragma once

#include "datafiles/datafiles.h"
#include "random/random.h"
#include "session/session.h"

namespace baseline {

// The run's flips come from the program run's source (the classic
// generator unless told otherwise): a true source's baseline run is its
// control run. The session keeps the run's date, time and number of trials.
void VerifyGenerator(const datafiles::Settings& settings, session::Session& session, rnd::RunSource run = {});

}  // namespace baseline
