// The help index and the current help topic, shared by the modules of both
// programs. Tables are numbered from 1, entry 0 is unused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kHelpIndexSize = 50;

// Help index. HelpDirectory is where the index was found: the program
// directory, or the directory of the copies installed with the program.
extern std::string HelpDirectory;
extern std::string HelpTopic;
extern std::int16_t HelpTopicCount;
extern std::array<std::string, kHelpIndexSize + 1> HelpKey;
extern std::array<std::array<std::int32_t, 3>, kHelpIndexSize + 1> HelpRange;  // [k][1] first, [k][2] last

// Puts every shared variable back to its start-up value (texts empty,
// numbers 0): the start of a program run, and of each headless test.
void ResetGlobals();
