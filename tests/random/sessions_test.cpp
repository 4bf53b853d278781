// SPDX-License-Identifier: GPL-3.0-or-later
// Sessions drawn from the true sources: the usual files and records with
// the system's generator, and a device stand-in that fails its health test.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "baseline/baseline.h"
#include "cards/cards.h"
#include "journal/journal_fixture.h"
#include "platform/screen.h"

using baseline::VerifyGenerator;
using cards::RunCardSession;
using datafiles::TestKind;
using psychokinesis::PsychokinesisTest;

namespace {

using testenv::Row;

const rnd::SourceChoice kSystem{rnd::SourceChoice::Kind::kSystem, ""};

// The numbers of a line written as sign position, digits and one blank
// each, followed by CR LF; empty when the line has another form.
std::vector<long> NumbersOf(const std::string& line, std::size_t count) {
  static const std::regex number(R"(([ -])(\d+) )");
  std::vector<long> values;
  std::size_t at = 0;
  std::smatch m;
  std::string rest = line;
  while (values.size() < count && std::regex_search(rest, m, number) && m.position(0) == 0) {
    const long magnitude = std::stol(m[2].str());
    values.push_back(m[1].str() == "-" ? -magnitude : magnitude);
    at += static_cast<std::size_t>(m.length(0));
    rest = line.substr(at);
  }
  if (values.size() != count || rest != "\r\n") return {};
  return values;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  return lines;
}

class SourceSessions : public jfix::Journalled {};

TEST_F(SourceSessions, PsychokinesisFromTheSystemGeneratorKeepsTheLayouts) {
  settings.flipsPerTrial = 7;
  RunKinesis(4, 4, kSystem);
  const std::vector<std::string> trials = CrLfLines(DataFile("KN000042.007"));
  const std::vector<std::string> raw = CrLfLines(DataFile("KR000042.007"));
  ASSERT_EQ(trials.size(), 4u);
  ASSERT_EQ(raw.size(), 28u);
  long totals[2] = {0, 0};  // HIGH, LOW
  int matches = 0;
  for (int t = 1; t <= 4; ++t) {
    const std::vector<long> f = NumbersOf(trials[static_cast<std::size_t>(t - 1)], 6);
    ASSERT_EQ(f.size(), 6u) << trials[static_cast<std::size_t>(t - 1)];
    EXPECT_EQ(f[0], 42);
    EXPECT_EQ(f[1], t);
    EXPECT_EQ(f[5], 7);
    ASSERT_TRUE(f[4] == 1 || f[4] == -1);
    if (t > 1) {
      EXPECT_NE(f[4], NumbersOf(trials[static_cast<std::size_t>(t - 2)], 6)[4]) << "targets alternate";
    }
    long& total = totals[f[4] == 1 ? 0 : 1];
    long sum = 0;
    for (int k = 1; k <= 7; ++k) {
      const std::vector<long> r = NumbersOf(raw[static_cast<std::size_t>((t - 1) * 7 + k - 1)], 5);
      ASSERT_EQ(r.size(), 5u);
      ASSERT_TRUE(r[2] == 1 || r[2] == -1);
      sum += r[2];
      total += r[2];
      EXPECT_EQ(r[0], t);
      EXPECT_EQ(r[1], k);
      EXPECT_EQ(r[3], sum);
      EXPECT_EQ(r[4], total);
    }
    EXPECT_EQ(f[2], sum);
    EXPECT_EQ(f[3], total);
    matches += (sum > 0) == (f[4] == 1);
  }
  EXPECT_EQ(DataFile("VTRECORD.TBL"),
            ExpectedRecord("KN000042.007", "000042", static_cast<std::int16_t>(matches), "ok"));
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]["source"], "system");
  EXPECT_EQ(e[1]["hits"], matches);
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath).ExitStatus(), 0);
}

TEST_F(SourceSessions, ClairvoyanceFromTheSystemGeneratorKeepsTheLayouts) {
  session.trialCount = 1;
  h.keys.Key("\r");
  for (int card = 1; card <= 25; ++card) h.keys.Key("\r").Key(" ");  // always Cross
  h.keys.Type("c").Key("\r");
  RunCardSession(settings, session, TestKind::kClairvoyance, kSystem);
  ASSERT_TRUE(h.keys.ScriptDone());
  const std::vector<std::string> raw = CrLfLines(DataFile("CR000042.007"));
  ASSERT_EQ(raw.size(), 25u);
  static const std::regex cardLine(R"( 1  (\d+)  (Cross|Square|Lines|Star|Circle)  Cross (\d+) \r\n)");
  int matches = 0;
  for (int card = 1; card <= 25; ++card) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(raw[static_cast<std::size_t>(card - 1)], m, cardLine)) << raw[card - 1];
    EXPECT_EQ(std::stoi(m[1].str()), card);
    matches += m[2].str() == "Cross";
    EXPECT_EQ(std::stoi(m[3].str()), matches);
  }
  EXPECT_EQ(NumbersOf(DataFile("CL000042.007"), 6), (std::vector<long>{42, 1, matches - 5, matches - 5, 5, 25}));
  EXPECT_EQ(DataFile("VTRECORD.TBL"),
            ExpectedRecord("CL000042.007", "000042", static_cast<std::int16_t>(matches), "c"));
  EXPECT_EQ(Entries()[0]["source"], "system");
  EXPECT_EQ(Entries()[1]["entry"], "commit");
  EXPECT_EQ(Entries().back()["hits"], matches);
  // The closing's counts are the trial data file's.
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_TRUE(v.findings.empty()) << journal::FindingLine(v.findings.front());
}

TEST_F(SourceSessions, ABaselineRunOfTheSystemGeneratorIsItsControlRun) {
  settings.flipsPerTrial = 3;
  h.keys.Type("Y\r").Key(" ");
  VerifyGenerator(settings, session, kSystem);
  EXPECT_TRUE(h.keys.ScriptDone());
  const std::vector<std::string> trials = CrLfLines(DataFile("BL000042.tbl"));
  ASSERT_EQ(trials.size(), 100u);
  long total = 0;
  for (int t = 1; t <= 100; ++t) {
    const std::vector<long> f = NumbersOf(trials[static_cast<std::size_t>(t - 1)], 6);
    ASSERT_EQ(f.size(), 6u);
    ASSERT_TRUE(f[2] == 3 || f[2] == 1 || f[2] == -1 || f[2] == -3);
    total += f[2];
    EXPECT_EQ(f, (std::vector<long>{0, t, f[2], total, 0, 3}));
  }
  EXPECT_EQ(CrLfLines(DataFile("BR000042.tbl")).size(), 300u);
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(12, 25), "ESTABLISH BASELINE       ");
  const std::vector<nlohmann::json> e = Entries();
  EXPECT_EQ(e[0]["test"], "BL");
  EXPECT_EQ(e[0]["source"], "system");
  EXPECT_EQ(e[1]["ended"], "completed");
  EXPECT_EQ(e[1]["done"], 100);
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_TRUE(v.findings.empty()) << journal::FindingLine(v.findings.front());
}

// A source that has passed its start-up test earlier in the run.
rnd::RunSource TestedDevice(const std::string& path) {
  rnd::RunSource run(rnd::SourceChoice{rnd::SourceChoice::Kind::kDevice, path});
  run.MarkStartupPassed();
  return run;
}

// All-zero bytes from a device that passed its start-up test earlier in
// the run: 40 identical bits pass, the 41st fails the repetition count
// test. The psychokinesis session draws its starting target (bit 1), then
// each trial its decoy run of 5 flips and its 5 flips: trials 1 to 3 use
// bits 2 to 31, trial 4 its decoy run bits 32 to 36 and breaks off at its
// fifth flip (bit 41), leaving no line, neither its trial line nor the raw
// lines of its flips (drawn as one piece) nor a decoy line.
TEST_F(SourceSessions, AllZeroDeviceFailsTheRepetitionTestAndEndsTheSession) {
  session.trialCount = 10;
  h.keys.Key("\r");
  for (int t = 1; t <= 3; ++t) h.keys.Wait(3000).Key(" ");
  h.keys.Wait(3000).Then([] {
    EXPECT_EQ(pc::RowText(21).substr(2), "The random source failed the repetition count test; the session has ended.");
    EXPECT_EQ(pc::RowText(22).substr(2), "device:/dev/zero");
  });
  h.keys.Key(" ");
  PsychokinesisTest(settings, session, true, TestedDevice("/dev/zero"));
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(h.keys.ToneCount(), 1);
  EXPECT_EQ(CrLfLines(DataFile("KN000042.007")).size(), 3u);
  EXPECT_EQ(CrLfLines(DataFile("KR000042.007")).size(), 15u);
  EXPECT_EQ(CrLfLines(DataFile("KD000042.007")).size(), 3u);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("KN000042.007", "000042", 0, ""));
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]["source"], "device:/dev/zero");
  EXPECT_EQ(e[1]["ended"], "source-failure");
  EXPECT_EQ(e[1]["detail"], "failed the repetition count test");
  EXPECT_EQ(e[1]["done"], 3);
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_EQ(v.ExitStatus(), 0);
  ASSERT_EQ(v.findings.size(), 1u);
  EXPECT_EQ(journal::FindingLine(v.findings[0]),
            "KN000042.007: source-failure (failed the repetition count test), 3 of 10 trials");
}

// A card set draws its 25 targets and their decoys before its first call,
// three bits a draw, each decoy after its target: draws 1 to 13 use bits 1
// to 39, draw 14 (the seventh decoy) fails at its second bit (bit 41). The
// set ends before its first card: no raw lines, no set line, no commitment.
TEST_F(SourceSessions, AFileOfZerosEndsACardSetBeforeItsFirstCard) {
  testenv::WriteFile(dir / "z", std::string(1024, '\0'));
  session.trialCount = 2;
  h.keys.Key("\r");
  h.keys.Then([] {
    EXPECT_EQ(pc::RowText(21).substr(2), "The random source failed the repetition count test; the session has ended.");
  });
  h.keys.Key(" ");
  RunCardSession(settings, session, TestKind::kClairvoyance, TestedDevice(dir / "z"));
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("CR000042.007"), "");
  EXPECT_EQ(DataFile("CD000042.007"), "");
  EXPECT_EQ(DataFile("CL000042.007"), "");
  ASSERT_EQ(Entries().size(), 2u);
  EXPECT_EQ(Entries()[1]["ended"], "source-failure");
  EXPECT_EQ(Entries()[1]["done"], 0);
}

// Before the run's first session a true source is tested: a broken one is
// refused with its test and its name, before anything is recorded, and
// tested again at the next session; a sound one is tested once a run.
TEST_F(SourceSessions, ABrokenSourceIsRefusedByItsStartUpTestBeforeAnythingIsRecorded) {
  struct Case {
    std::string bytes;
    const char* failure;
  } cases[] = {
      {std::string(4096, '\xff'), "The random source's start-up test: it failed the repetition count test."},
      {std::string(4096, '\x55'), "The random source's start-up test: it failed the runs test."},
  };
  for (const Case& c : cases) {
    testenv::WriteFile(dir / "rng", c.bytes);
    const rnd::RunSource choice(rnd::SourceChoice{rnd::SourceChoice::Kind::kDevice, dir / "rng"});
    h.keys.Key("\r").Then([&] {
      EXPECT_EQ(pc::RowText(21).substr(2), c.failure);
      EXPECT_EQ(pc::RowText(22).substr(2), "Nothing was recorded. Source: device:" + dir / "rng");
    });
    h.keys.Key(" ");
    PsychokinesisTest(settings, session, true, choice);
    EXPECT_TRUE(h.keys.ScriptDone());
    EXPECT_FALSE(choice.StartupPassed());
    EXPECT_FALSE(std::filesystem::exists(settings.dataPath + "VTRECORD.TBL"));
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));
    EXPECT_EQ(LastSession(), 41);
  }
  const rnd::RunSource system(kSystem);
  RunKinesis(2, 2, system);
  EXPECT_TRUE(system.StartupPassed());
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(SourceSessions, ADeviceThatCannotBeOpenedRecordsNothing) {
  h.keys.Key("\r").Then([] {
    EXPECT_EQ(pc::RowText(21).substr(2), "The random source cannot be used; nothing was recorded.");
    EXPECT_NE(Row(22).find("cannot open /nonexistent/rng"), std::string::npos) << Row(22);
  });
  h.keys.Key(" ");
  PsychokinesisTest(settings, session, true, rnd::SourceChoice{rnd::SourceChoice::Kind::kDevice, "/nonexistent/rng"});
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_FALSE(std::filesystem::exists(settings.dataPath + "VTRECORD.TBL"));
  EXPECT_FALSE(std::filesystem::exists(JournalPath()));
  EXPECT_EQ(LastSession(), 41);
}

}  // namespace
