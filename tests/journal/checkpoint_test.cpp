// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's checkpoint: where a start begins reading, what vouches for
// it, and that the start closes what reading the whole journal would close.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/journal_fixture.h"

namespace {

using journal::Checkpoint;

std::string Opening(int record) {
  return nlohmann::json{{"prev", ""},
                        {"entry", "open"},
                        {"session", record},
                        {"record", record},
                        {"test", "KN"},
                        {"subjectCode", "001"},
                        {"subjectName", "A"},
                        {"trialFile", "KN00000" + std::to_string(record) + ".001"},
                        {"rawFile", nullptr},
                        {"planned", 1},
                        {"flipsPerTrial", 5},
                        {"source", "classic"},
                        {"time", "2026-01-01T00:00:00+00:00"}}
      .dump();
}

std::string Closing(int record) {
  return nlohmann::json{{"prev", ""},
                        {"entry", "close"},
                        {"session", record},
                        {"record", record},
                        {"trialFile", "KN00000" + std::to_string(record) + ".001"},
                        {"done", 1},
                        {"hits", 0},
                        {"ended", "completed"},
                        {"detail", ""},
                        {"trialSha256", ""},
                        {"rawSha256", nullptr},
                        {"time", "2026-01-01T00:00:00+00:00"}}
      .dump();
}

TEST(ParseCheckpoint, TakesItsOwnTextAndNothingElse) {
  const std::string hash(64, 'a');
  const Checkpoint checkpoint{1234, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  EXPECT_EQ(journal::CheckpointText(checkpoint), "1234 " + checkpoint.lineSha256 + "\n");
  EXPECT_EQ(journal::ParseCheckpoint(journal::CheckpointText(checkpoint)), checkpoint);
  EXPECT_EQ(journal::ParseCheckpoint("999999999999999999 " + hash + "\n"), (Checkpoint{999999999999999999, hash}));
  for (const std::string& bad : {std::string(), "1234 " + hash, "1234 " + hash + "\r\n", "1234  " + hash + "\n",
                                 "01234 " + hash + "\n", "0 " + hash + "\n", "-5 " + hash + "\n", "12a4 " + hash + "\n",
                                 "1234 " + std::string(64, 'A') + "\n", "1234 " + std::string(63, 'a') + "\n",
                                 "1234 " + hash + "\nx", "1000000000000000000 " + hash + "\n", " " + hash + "\n"}) {
    EXPECT_EQ(journal::ParseCheckpoint(bad), std::nullopt) << bad;
  }
}

class JournalCheckpoint : public jfix::Journalled {
 protected:
  std::string CheckpointPath() const { return settings.dataPath + "VTJOURNL.CHK"; }
  std::optional<Checkpoint> Stored() const { return journal::ParseCheckpoint(testenv::ReadFile(CheckpointPath())); }
  void Write(const std::vector<std::string>& lines, const std::string& tail = "") {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    testenv::WriteFile(JournalPath(), text + tail);
  }
  // The records of the sessions the whole journal leaves open, as its full reading finds them.
  std::vector<int> OpenInFullReading() const {
    const pc::Result<std::vector<journal::Line>> read = journal::ReadLines(settings.dataPath);
    EXPECT_EQ(read.error(), pc::kNoError);
    const std::vector<journal::Line> lines = read.value_or({});
    std::vector<int> records;
    for (const journal::SessionEntries& s : journal::SessionsOf(lines)) {
      if (!s.closing) records.push_back(s.opening.record);
    }
    return records;
  }
  // Starts as the tester does; the records of the closings it wrote (after
  // the station's key entry, the first time it writes into the journal).
  std::vector<int> Start() {
    const std::size_t before = JournalLines().size();
    pc::Result<int> closed = 0;
    EXPECT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
    std::vector<int> records;
    const std::vector<std::string> lines = JournalLines();
    for (std::size_t k = before; k < lines.size(); ++k) {
      const nlohmann::json entry = nlohmann::json::parse(lines[k]);
      if (entry["entry"] == "close") records.push_back(entry["record"].get<int>());
    }
    EXPECT_EQ(records.size(), static_cast<std::size_t>(closed.value_or(-1)));
    return records;
  }
};

TEST_F(JournalCheckpoint, AStartSettlesTheJournalToItsEndAndTheNextReadsOnlyWhatFollows) {
  Write({Opening(1), Closing(1), Opening(2)});
  EXPECT_EQ(Start(), std::vector<int>{2});
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 5u);  // the station's key entry and session 2's closing after the three

  EXPECT_EQ(Stored(), (Checkpoint{static_cast<std::int64_t>(JournalText().size()), Sha256Of(lines.back())}));
  // A session opened since and never closed is found after the checkpoint ...
  testenv::WriteFile(JournalPath(), JournalText() + Opening(3) + "\n");
  EXPECT_EQ(OpenInFullReading(), std::vector<int>{3});
  EXPECT_EQ(Start(), std::vector<int>{3});
  // ... and nothing before it is read again: session 1's closing turned to
  // blanks (the line at the checkpoint left as it is, as --verify would
  // find) is not taken for a session left open.
  std::string text = JournalText();
  text.replace(lines[0].size() + 1, lines[1].size(), std::string(lines[1].size(), ' '));
  testenv::WriteFile(JournalPath(), text);
  EXPECT_EQ(OpenInFullReading(), std::vector<int>{1});
  EXPECT_EQ(Start(), std::vector<int>{});
}

// A journal cut or rewritten before the checkpoint no longer holds its line
// there: it is read in full, as is a checkpoint of any other text.
TEST_F(JournalCheckpoint, AJournalThatNoLongerVouchesForItIsReadInFull) {
  Write({Opening(1), Closing(1), Opening(2), Closing(2)});
  EXPECT_EQ(Start(), std::vector<int>{});
  const std::optional<Checkpoint> settled = Stored();
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->offset, static_cast<std::int64_t>(JournalText().size()));
  Write({Opening(1), Opening(2), Closing(2), Opening(4)});  // session 1's closing gone, one line more
  EXPECT_EQ(OpenInFullReading(), (std::vector<int>{1, 4}));
  EXPECT_EQ(Start(), (std::vector<int>{1, 4}));
  for (const std::string& checkpoint : {std::string("garbage"), journal::CheckpointText({5, std::string(64, '0')}),
                                        journal::CheckpointText({1 << 20, Sha256Of(Opening(1))})}) {
    Write({Opening(1), Closing(1), Opening(5)});
    testenv::WriteFile(CheckpointPath(), checkpoint);
    EXPECT_EQ(Start(), std::vector<int>{5}) << checkpoint;
  }
}

// A session its station still runs keeps the checkpoint before its opening,
// so that its closing is paired with it at a later start.
TEST_F(JournalCheckpoint, ARunningSessionHoldsTheCheckpointBeforeItsOpening) {
  Write({Opening(1), Closing(1)});
  journal::Writer running;
  journal::Opening o;
  o.test = "KN";
  o.record = 7;
  o.trialFile = "KN000007.001";
  o.planned = 1;
  ASSERT_EQ(running.Open(settings.dataPath, o), pc::kNoError);
  // The running session's opening is the last line; the line before it (the
  // station's key entry) ends the settled part.
  const std::string text = JournalText();
  const std::size_t opening = text.rfind('\n', text.size() - 2) + 1;
  ASSERT_NE(text.find("\"record\":7,", opening), std::string::npos) << text.substr(opening);
  const std::size_t before = text.rfind('\n', opening - 2) + 1;
  const std::string settledLine = text.substr(before, opening - 1 - before);
  testenv::WriteFile(JournalPath(), text + Opening(8) + "\n");
  EXPECT_EQ(Start(), std::vector<int>{8});
  EXPECT_EQ(Stored(), (Checkpoint{static_cast<std::int64_t>(opening), Sha256Of(settledLine)}));
  ASSERT_EQ(running.Close({}), pc::kNoError);
  EXPECT_EQ(Start(), std::vector<int>{});
  EXPECT_EQ(Stored()->offset, static_cast<std::int64_t>(JournalText().size()));
  EXPECT_EQ(OpenInFullReading(), std::vector<int>{});
}

// A torn last line is no entry, but the next entry written ends it and it
// becomes one: the checkpoint stays before it.
TEST_F(JournalCheckpoint, ATornLastLineIsReadAgainOnceAnEntryFollowsIt) {
  Write({Opening(1)}, Opening(2));
  EXPECT_EQ(Start(), std::vector<int>{1});  // whose closing ends the torn line
  EXPECT_EQ(OpenInFullReading(), std::vector<int>{2});
  EXPECT_EQ(Start(), std::vector<int>{2});
  EXPECT_EQ(Stored()->offset, static_cast<std::int64_t>(JournalText().size()));

  Write({Opening(1), Closing(1)}, Opening(2));
  const std::int64_t whole = static_cast<std::int64_t>(JournalText().size() - Opening(2).size());
  EXPECT_EQ(Start(), std::vector<int>{});
  EXPECT_EQ(Stored(), (Checkpoint{whole, Sha256Of(Closing(1))}));
  journal::Writer later;
  journal::Opening o;
  o.test = "KN";
  o.record = 3;
  o.trialFile = "KN000003.001";
  ASSERT_EQ(later.Open(settings.dataPath, o), pc::kNoError);
  ASSERT_EQ(later.Close({}), pc::kNoError);
  EXPECT_EQ(OpenInFullReading(), std::vector<int>{2});
  EXPECT_EQ(Start(), std::vector<int>{2});
}

}  // namespace
