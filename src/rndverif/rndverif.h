// The baseline run of the random-number generator.
#pragma once

#include "random/random.h"

// The run's flips come from the chosen source (the classic generator
// unless told otherwise): a true source's baseline run is its control run.
void VerifyGenerator(const rnd::SourceChoice& choice = {});
