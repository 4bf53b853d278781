// The psychokinesis test.
#pragma once

#include "random/random.h"

// The flips are drawn from the source spec names (the classic generator
// unless told otherwise).
void PsychokinesisTest(const rnd::SourceSpec& spec = {});
