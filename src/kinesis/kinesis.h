// The psychokinesis test.
#pragma once

#include "random/random.h"

// The flips are drawn from the chosen source (the classic generator
// unless told otherwise).
void PsychokinesisTest(const rnd::SourceChoice& choice = {});
