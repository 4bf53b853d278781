// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "datafiles/datafiles.h"
#include "startup/startup.h"
#include "support/testenv.h"

using datafiles::HelpIndexEntry;
using startup::LoadHelpIndex;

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

// The first index record whose key begins with the topic name, null if none.
const HelpIndexEntry* FindTopic(const std::vector<HelpIndexEntry>& entries, const std::string& topic) {
  for (const HelpIndexEntry& entry : entries)
    if (entry.key.compare(0, topic.size(), topic) == 0) return &entry;
  return nullptr;
}

std::string Trimmed(std::string key) { return key.erase(key.find_last_not_of(' ') + 1); }

TEST(BuiltHelpFiles, EveryTopicFindsItsOwnTextInTheHelpFile) {
  const std::string dir = std::string(VESP_BINARY_DIR) + "/";
  const pc::Result<std::string> indexRead = pc::ReadWholeFile(dir + "VESPRAN.INX");
  const pc::Result<std::string> textRead = pc::ReadWholeFile(dir + "VESPRAN.HLP");
  ASSERT_EQ(indexRead.error(), pc::kNoError) << "the helpfiles target builds it";
  ASSERT_EQ(textRead.error(), pc::kNoError);
  const std::string& index = *indexRead;
  const std::string& text = *textRead;
  ASSERT_EQ(index.size() % 28, 0u);
  ASSERT_EQ(text.size() % 70, 0u);
  const std::vector<HelpIndexEntry> entries = LoadHelpIndex(index);
  const auto lines = static_cast<std::int32_t>(text.size() / 70);
  for (const char* topic : kTopics) {
    const HelpIndexEntry* entry = FindTopic(entries, topic);
    ASSERT_NE(entry, nullptr) << topic;
    EXPECT_EQ(Trimmed(entry->key), topic);
    EXPECT_GE(entry->first, 1) << topic;
    EXPECT_LE(entry->last, lines) << topic;
    EXPECT_GE(entry->last - entry->first + 1, 5) << topic;
    EXPECT_LE(entry->last - entry->first + 1, 100) << topic;
  }
  EXPECT_NE(text.substr(0, 70).find("MAIN MENU"), std::string::npos);
}

}  // namespace
