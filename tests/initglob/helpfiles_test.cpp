#include <gtest/gtest.h>

#include "globals/globals.h"
#include "initglob/initglob.h"
#include "support/testenv.h"
#include "tables/tables.h"

namespace {

const char* const kTopics[] = {"MAIN MENU",
                               "CLAIRVOYANCE",
                               "PRECOGNITION",
                               "TELEPATHY",
                               "PSYCHOKINESIS",
                               "SUMMARY",
                               "VERIFY",
                               "VIEW PLOT--Type of T",
                               "VIEW PLOT--Selection",
                               "VIEW PLOT--Recorded",
                               "VIEW PLOT--Select Ve",
                               "SUBJECT",
                               "SUBJECT SELECTION",
                               "SUBJECT ENTRY",
                               "SETUP"};

// The first index record whose key begins with the topic name, 0 if none.
int FindTopic(const std::string& topic) {
  for (int k = 1; k <= HelpTopicCount; ++k)
    if (HelpKey[k].compare(0, topic.size(), topic) == 0) return k;
  return 0;
}

std::string Trimmed(std::string key) { return key.erase(key.find_last_not_of(' ') + 1); }

TEST(BuiltHelpFiles, EveryTopicFindsItsOwnTextInTheHelpFile) {
  ResetGlobals();
  const std::string dir = std::string(VESP_BINARY_DIR) + "/";
  std::string index, text;
  ASSERT_EQ(pc::ReadWholeFile(dir + "VESPRAN.INX", index), 0) << "the helpfiles target builds it";
  ASSERT_EQ(pc::ReadWholeFile(dir + "VESPRAN.HLP", text), 0);
  ASSERT_EQ(index.size() % 28, 0u);
  ASSERT_EQ(text.size() % 70, 0u);
  LoadHelpIndex(index);
  const auto lines = static_cast<std::int32_t>(text.size() / 70);
  for (const char* topic : kTopics) {
    int k = FindTopic(topic);
    ASSERT_GT(k, 0) << topic;
    EXPECT_EQ(Trimmed(HelpKey[k]), topic);
    EXPECT_GE(HelpRange[k][1], 1) << topic;
    EXPECT_LE(HelpRange[k][2], lines) << topic;
    EXPECT_GE(HelpRange[k][2] - HelpRange[k][1] + 1, 5) << topic;
    EXPECT_LE(HelpRange[k][2] - HelpRange[k][1] + 1, 100) << topic;
  }
  EXPECT_NE(text.substr(0, 70).find("MAIN MENU"), std::string::npos);
}

}  // namespace
