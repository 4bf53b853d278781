// The start-up error handler of the main program.
#pragma once

enum class ErrorRegion { kSetup, kIndex };

// Handles error e met in region: the two installation problems end the
// program with an instruction to run the installer, anything else stops.
[[noreturn]] void StartupError(int e, ErrorRegion region);
// Writes the stop notice and ends the program with status 1.
[[noreturn]] void StopProgram();
