// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module KINESIS
// The psychokinesis test.
#pragma once

#include "datafiles/datafiles.h"
#include "random/random.h"
#include "session/session.h"

namespace psychokinesis {

// The session of a subject just chosen (subjectChosen false when the
// selection was left: the screen is cleared and nothing is run). The flips
// are drawn from the run's source (the classic generator unless told
// otherwise).
void PsychokinesisTest(const datafiles::Settings& settings, session::Session& session, bool subjectChosen,
                       rnd::RunSource run = {});

}  // namespace psychokinesis
