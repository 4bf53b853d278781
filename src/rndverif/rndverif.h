// The baseline run of the random-number generator.
#pragma once

void VerifyGenerator();
