// SPDX-License-Identifier: GPL-3.0-or-later
// The help source describes the screens it is shown on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The lines of one topic of the help source, joined by blanks.
std::string TopicText(const std::string& topic) {
  std::ifstream source(std::string(VESP_SOURCE_DIR) + "/help/vespran.txt");
  std::string line;
  std::string text;
  bool inTopic = false;
  while (std::getline(source, line)) {
    if (line.rfind("@ ", 0) == 0) {
      inTopic = line.substr(2) == topic;
      continue;
    }
    if (inTopic) text += line + " ";
  }
  return text;
}

}  // namespace

TEST(HelpText, RecordedSessionsNamesTheColumnsOfTheList) {
  const std::string text = TopicText("VIEW PLOT--Recorded");
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("the date and the time of each"), std::string::npos);
  EXPECT_EQ(text.find("number of trials"), std::string::npos);
}
