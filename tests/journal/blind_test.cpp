// SPDX-License-Identifier: GPL-3.0-or-later
// Targets committed before the calls, Precognition calls journalled before
// their targets, and the decoy files, in real sessions run by script; the
// expected hashes and counts are worked out here from the files' layouts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cards/cards.h"
#include "journal/journal_fixture.h"

namespace {

// The words of each line of a text file.
std::vector<std::vector<std::string>> Words(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    std::string word;
    while (fields >> word) words.push_back(word);
    lines.push_back(words);
  }
  return lines;
}

// The digits the commitment's layout gives the cards.
char DigitOf(const std::string& name) {
  static const std::vector<std::string> kOrder = {"Cross", "Square", "Lines", "Star", "Circle"};
  for (std::size_t k = 0; k < kOrder.size(); ++k)
    if (kOrder[k] == name) return static_cast<char>('1' + k);
  return '?';
}

std::string BytesOfHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
  return bytes;
}

class Blind : public jfix::Journalled {
 protected:
  // A card session of `sets` sets, every call the card under the mark
  // (Cross), closing notes "n".
  void RunSets(TestKind kind, int sets) {
    session.trialCount = static_cast<std::int16_t>(sets);
    h.keys.Key("\r");
    for (int set = 1; set <= sets; ++set) {
      if (set > 1) h.keys.Key(" ");
      for (int card = 1; card <= 25; ++card) h.keys.Key("\r").Key(" ");
      h.keys.Type("n").Key("\r");
    }
    RunCardSession(settings, session, kind);
    ASSERT_TRUE(h.keys.ScriptDone());
  }

  std::vector<std::string> FindingLines() const {
    std::vector<std::string> lines;
    for (const journal::Finding& f : journal::VerifyDataDirectory(settings.dataPath).findings)
      lines.push_back(journal::FindingLine(f));
    return lines;
  }

  void ReplaceLastJournalLine(const std::string& from, const std::string& to) {
    std::vector<std::string> lines = JournalLines();
    const std::size_t at = lines.back().find(from);
    ASSERT_NE(at, std::string::npos);
    lines.back().replace(at, from.size(), to);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    testenv::WriteFile(JournalPath(), text);
  }
};

TEST_F(Blind, EachSetIsCommittedBeforeItsCallsAndRevealedAtTheClose) {
  RunSets(TestKind::kClairvoyance, 2);
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1]["entry"], "commit");
  EXPECT_EQ(e[1]["set"], 1);
  EXPECT_EQ(e[2]["entry"], "commit");
  EXPECT_EQ(e[2]["set"], 2);
  const nlohmann::json& reveals = e[3]["commitments"];
  ASSERT_EQ(reveals.size(), 2u);
  const auto raw = Words(DataFile("CR000042.007"));
  ASSERT_EQ(raw.size(), 50u);
  for (int set = 1; set <= 2; ++set) {
    std::string digits;
    for (int card = 1; card <= 25; ++card)
      digits += DigitOf(raw[static_cast<std::size_t>((set - 1) * 25 + card - 1)][2]);
    const nlohmann::json& r = reveals[static_cast<std::size_t>(set - 1)];
    EXPECT_EQ(r["set"], set);
    EXPECT_EQ(r["targets"], digits);
    const std::string salt = r["salt"];
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(e[static_cast<std::size_t>(set)]["sha256"], Sha256Of(BytesOfHex(salt) + digits));
  }
  EXPECT_NE(reveals[0]["salt"], reveals[1]["salt"]);
  EXPECT_TRUE(FindingLines().empty());
}

TEST_F(Blind, ARevealedTargetChangedAfterTheCallsIsFound) {
  RunSets(TestKind::kClairvoyance, 1);
  const std::string targets = Entries().back()["commitments"][0]["targets"];
  std::string changed = targets;
  changed[2] = changed[2] == '1' ? '2' : '1';
  // The closing is the journal's last line: no entry after it names its
  // hash, so the chain holds. Its signature fails; the commitment, made
  // before the calls, tells which set was changed (and would with the
  // station's own key re-signing the line).
  ReplaceLastJournalLine("\"targets\":\"" + targets + "\"", "\"targets\":\"" + changed + "\"");
  const std::vector<std::string> found = FindingLines();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].find("does not match its signature"), std::string::npos) << found[0];
  EXPECT_EQ(found[1], "CL000042.007: DAMAGED: set 1: the revealed targets are not the ones committed before the set");
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath).ExitStatus(), 1);
}

TEST_F(Blind, ATargetChangedInTheRawDataIsFoundAgainstTheCommitment) {
  RunSets(TestKind::kTelepathy, 1);
  std::string raw = DataFile("TR000042.007");
  const auto lines = Words(raw);
  // The first card whose target has a name of the same length to swap with.
  std::size_t card = 0;
  while (card < lines.size() && lines[card][2] != "Cross" && lines[card][2] != "Lines") ++card;
  ASSERT_LT(card, lines.size());
  const std::string was = lines[card][2], now = was == "Cross" ? "Lines" : "Cross";
  const std::string number = std::to_string(card + 1);
  const std::size_t lineStart = raw.find(" 1 " + std::string(number.size() == 1 ? " " : "") + number + " ");
  raw.replace(raw.find(was, lineStart), was.size(), now);
  testenv::WriteFile(settings.dataPath + "TR000042.007", raw);
  const std::vector<std::string> found = FindingLines();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "TL000042.007: DAMAGED: TR000042.007 was changed after its session closed");
  EXPECT_EQ(found[1], "TL000042.007: DAMAGED: set 1 card " + number + ": the raw data's target " + now +
                          " is not the committed " + was);
}

TEST_F(Blind, PrecognitionJournalsEachCallBeforeItsTargetAndVerifyHoldsTheRawDataToThem) {
  RunSets(TestKind::kPrecognition, 1);
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 27u);
  const auto raw = Words(DataFile("PR000042.007"));
  for (int card = 1; card <= 25; ++card) {
    const nlohmann::json& call = e[static_cast<std::size_t>(card)];
    EXPECT_EQ(call["entry"], "call");
    EXPECT_EQ(call["set"], 1);
    EXPECT_EQ(call["card"], card);
    EXPECT_EQ(call["call"], raw[static_cast<std::size_t>(card - 1)][3]);
  }
  EXPECT_FALSE(e.back().contains("commitments"));
  EXPECT_TRUE(FindingLines().empty());
  std::string text = DataFile("PR000042.007");
  const std::size_t at = text.find("  Cross ", text.find(" 1  5 "));
  text.replace(at, 8, "  Lines ");
  testenv::WriteFile(settings.dataPath + "PR000042.007", text);
  const std::vector<std::string> found = FindingLines();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1], "PC000042.007: DAMAGED: set 1 card 5: the raw data's call Lines is not the journalled Cross");
}

// The decoy file of a card session: the raw data's layout with the decoy in
// the target's place, the same calls, the decoy's matches counted.
TEST_F(Blind, ACardSessionsDecoyFileStandsBesideItsRawData) {
  RunSets(TestKind::kClairvoyance, 2);
  const auto raw = Words(DataFile("CR000042.007"));
  const std::string decoyText = DataFile("CD000042.007");
  const auto decoys = Words(decoyText);
  ASSERT_EQ(decoys.size(), 50u);
  int matches = 0;
  bool differs = false;
  for (std::size_t k = 0; k < decoys.size(); ++k) {
    const auto& d = decoys[k];
    ASSERT_EQ(d.size(), 5u);
    if (k % 25 == 0) matches = 0;
    EXPECT_EQ(d[0], raw[k][0]);
    EXPECT_EQ(d[1], raw[k][1]);
    EXPECT_NE(DigitOf(d[2]), '?') << d[2];
    EXPECT_EQ(d[3], raw[k][3]) << "the same call";
    matches += d[2] == d[3];
    EXPECT_EQ(std::stoi(d[4]), matches);
    differs = differs || d[2] != raw[k][2];
  }
  // Fifty decoys equal to the fifty targets: one chance in 5^50.
  EXPECT_TRUE(differs);
  EXPECT_NE(decoyText.find("\r\n"), std::string::npos);
  const nlohmann::json closing = Entries().back();
  EXPECT_EQ(Entries()[0]["decoyFile"], "CD000042.007");
  EXPECT_EQ(closing["decoySha256"], jfix::Sha256Sum(settings.dataPath + "CD000042.007"));
}

// The decoy file of a psychokinesis session: one line a trial in the trial
// line's layout, the decoy run's sum and running total for the trial's aim.
TEST_F(Blind, APsychokinesisSessionsDecoyFileHasARunOfTheSameLengthEachTrial) {
  settings.flipsPerTrial = 9;
  RunKinesis(5, 5);
  const auto trials = Words(DataFile("KN000042.007"));
  const auto decoys = Words(DataFile("KD000042.007"));
  ASSERT_EQ(decoys.size(), 5u);
  long totals[2] = {0, 0};
  for (std::size_t t = 0; t < decoys.size(); ++t) {
    const auto& d = decoys[t];
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0], "42");
    EXPECT_EQ(std::stoi(d[1]), static_cast<int>(t + 1));
    const long sum = std::stol(d[2]);
    EXPECT_LE(std::abs(sum), 9);
    EXPECT_EQ(std::abs(sum) % 2, 1) << "nine flips of +1 and -1 sum to an odd number";
    EXPECT_EQ(d[4], trials[t][4]) << "the trial's aim";
    long& total = totals[d[4] == "1" ? 0 : 1];
    total += sum;
    EXPECT_EQ(std::stol(d[3]), total);
    EXPECT_EQ(d[5], "9");
  }
  EXPECT_EQ(Entries().back()["decoySha256"], jfix::Sha256Sum(settings.dataPath + "KD000042.007"));
  EXPECT_TRUE(journal::VerifyDataDirectory(settings.dataPath).findings.empty());
}

TEST_F(Blind, AChangedDecoyFileIsFound) {
  RunSets(TestKind::kClairvoyance, 1);
  testenv::WriteFile(settings.dataPath + "CD000042.007", DataFile("CD000042.007") + " ");
  EXPECT_EQ(FindingLines(),
            std::vector<std::string>{"CL000042.007: DAMAGED: CD000042.007 was changed after its session closed"});
}

}  // namespace
