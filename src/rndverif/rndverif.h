// The baseline run of the random-number generator.
#pragma once

#include "random/random.h"

// The run's flips come from the source spec names (the classic generator
// unless told otherwise): a true source's baseline run is its control run.
void VerifyGenerator(const rnd::SourceSpec& spec = {});
