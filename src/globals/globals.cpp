#include "globals/globals.h"

std::string HelpDirectory;
std::string HelpTopic;
std::int16_t HelpTopicCount = 0;
std::array<std::string, kHelpIndexSize + 1> HelpKey;
std::array<std::array<std::int32_t, 3>, kHelpIndexSize + 1> HelpRange;

void ResetGlobals() {
  HelpDirectory.clear();
  HelpTopic.clear();
  HelpTopicCount = 0;
  HelpKey.fill({});
  HelpRange.fill({});
}
