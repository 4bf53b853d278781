// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/cards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session/session_fixture.h"

using testenv::Row;

namespace {

constexpr TestKind kPrecognition = TestKind::kPrecognition;
constexpr TestKind kClairvoyance = TestKind::kClairvoyance;
constexpr TestKind kTelepathy = TestKind::kTelepathy;
enum class Moves { kRightArrow, kLeftArrow, kLetterM, kLetterK };

int helpCalls = 0;
void CountHelp() { ++helpCalls; }

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    files[e.path().string()] = e.is_regular_file() ? testenv::ReadFile(e.path().string()) : "<dir>";
  return files;
}

// Whether the 56 x 66 block at place 6 shows the reference card at `place`.
bool TargetPlaceShows(int place) {
  for (int y = 0; y < 66; ++y)
    for (int x = 0; x < 56; ++x)
      if (pc::Point(165 + x, 110 + y) != pc::Point(kCardPlaces[static_cast<std::size_t>(place)].x + x,
                                                   kCardPlaces[static_cast<std::size_t>(place)].y + y))
        return false;
  return true;
}

class CardSession : public fixture::Session {
 protected:
  // Moves the mark from card 1 to the call and presses Enter.
  void Call(int call, Moves how) {
    const int right = call - 1, left = (6 - call) % 5;
    switch (how) {
      case Moves::kRightArrow: Repeat(pc::ExtendedKey(pc::kRight), right); break;
      case Moves::kLeftArrow: Repeat(pc::ExtendedKey(pc::kLeft), left); break;
      case Moves::kLetterM: Repeat("M", right); break;
      case Moves::kLetterK: Repeat("K", left); break;
    }
    h.keys.Key("\r");
  }
  void Repeat(const std::string& key, int n) {
    for (int k = 0; k < n; ++k) h.keys.Key(key);
  }
  // The targets of one set seeded at the given time.
  std::vector<int> Targets(pc::LocalTime at) {
    ref::Seeds s = seeder.Seed(at);
    std::vector<int> targets(26);
    for (int c = 1; c <= 25; ++c) targets[static_cast<std::size_t>(c)] = ref::Card(s);
    return targets;
  }
  pc::LocalTime Noon(int seconds) {
    pc::LocalTime t = fixture::kNoon;
    t.second = seconds;
    return t;
  }
};

struct SetPlan {
  std::vector<int> targets, calls;
  int matches = 0;
};

TEST(CardLines, WorkedExampleOfTheRawData) { EXPECT_EQ(ref::CardLine(1, 3, 4, 5, 0), " 1  3  Star  Circle 0 \r\n"); }

TEST_F(CardSession, ClairvoyanceOfThreeSetsWritesTheExpectedFiles) {
  session.trialCount = 3;
  SetPlan sets[4];
  sets[1].targets = Targets(Noon(0));
  sets[2].targets = Targets(Noon(5));
  sets[3].targets = Targets(Noon(12));
  for (int s = 1; s <= 3; ++s) {
    sets[s].calls.assign(26, 0);
    for (int c = 1; c <= 25; ++c) {
      const int call = s == 1 ? 1 + (c - 1) % 5 : s == 2 ? 1 + (2 * c) % 5 : sets[s].targets[c];
      sets[s].calls[c] = call;
    }
  }

  h.keys.Key("\r");
  for (int s = 1; s <= 3; ++s) {
    if (s == 2) {
      h.keys.Wait(5000).Then([] {
        EXPECT_EQ(pc::CurrentScreenMode(), pc::ScreenMode::kText);
        EXPECT_NE(Row(8).find("Press any key when you are ready to begin set number 2"), std::string::npos) << Row(8);
      });
      h.keys.Key("x");
    }
    if (s == 3) h.keys.Wait(7000).Key("\x1b");  // ignored: the set begins all the same
    for (int c = 1; c <= 25; ++c) {
      const int call = sets[s].calls[c];
      if (s == 1 && c == 2) h.keys.Press(pc::kF1);  // an ordinary key at the call
      Call(call, s == 1 ? Moves::kRightArrow : s == 2 ? Moves::kLeftArrow : c % 2 ? Moves::kLetterM : Moves::kLetterK);
      if (s == 1 && c == 1) {
        const int target = sets[1].targets[1];
        h.keys.Then([target, call] {
          EXPECT_EQ(pc::CurrentScreenMode(), pc::ScreenMode::kCga320);
          EXPECT_FALSE(pc::HelpKeyArmed());
          EXPECT_EQ(pc::RowText(1), "VESPRAN TESTER ---- Clairvoyance Test");
          EXPECT_EQ(pc::RowText(12), " Cross   Square  Lines   Star   Circle");
          EXPECT_EQ(pc::RowText(24).substr(0, 15), "Trial 1 Card 1 ");
          EXPECT_EQ(pc::RowText(24).substr(30), "ESC-Exit");
          EXPECT_EQ(pc::RowText(15), "");
          const std::string feedback = target == call ? "   A MATCH!     " : "Sorry, No Match.";
          EXPECT_EQ(pc::RowText(17), feedback + std::string(13, ' ') + ref::kCards[target]);
          EXPECT_EQ(pc::RowText(19), "Press Any Key");
          EXPECT_EQ(pc::RowText(20), "to Continue...");
          EXPECT_TRUE(TargetPlaceShows(target));
        });
      }
      if (s == 2 && c == 1) {
        h.keys.Press(pc::kF1);  // continues like any key
      } else {
        h.keys.Key(" ");
      }
    }
    if (s == 1) {
      h.keys.Then([] {
        EXPECT_TRUE(pc::HelpKeyArmed());
        EXPECT_NE(Row(7).find("Results for Test Number 1"), std::string::npos);
      });
    }
    h.keys.Type(s == 1 ? "first" : s == 2 ? "second" : "third");
    h.keys.Key(s == 3 ? "\x1b" : "\r");
  }
  RunCardSession(settings, session, kClairvoyance);
  EXPECT_TRUE(h.keys.ScriptDone());

  std::string trialFile, rawFile;
  int total = 0;
  for (int s = 1; s <= 3; ++s) {
    int matches = 0;
    for (int c = 1; c <= 25; ++c) {
      matches += sets[s].targets[c] == sets[s].calls[c];
      rawFile += ref::CardLine(s, c, sets[s].targets[c], sets[s].calls[c], matches);
    }
    sets[s].matches = matches;
    total += matches - 5;
    trialFile += ref::Line({42, s, matches - 5, total, 5, 25});
  }
  EXPECT_EQ(sets[3].matches, 25);
  EXPECT_EQ(DataFile("CL000042.007"), trialFile);
  EXPECT_EQ(DataFile("CR000042.007"), rawFile);
  EXPECT_EQ(DataFile("VTRECORD.TBL"),
            ExpectedRecord("CL000042.007", "000042", static_cast<std::int16_t>(sets[2].matches), "second"));
  EXPECT_EQ(LastSession(), 42);
}

TEST_F(CardSession, PrecognitionStoppedAtTheFirstCall) {
  session.trialCount = 2;
  h.keys.Key("\r").Key("\x1b");
  h.keys.Then([] {
    EXPECT_EQ(Row(8).substr(7, 27), "Number of Correct Calls: 0 ");
    EXPECT_EQ(Row(9).substr(7, 19), "Total Attempts: 25 ");
    EXPECT_EQ(Row(10).substr(7, 27), "Percentage Correct:   0.00%");
  });
  h.keys.Type("stopped").Key("\r");
  RunCardSession(settings, session, kPrecognition);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("PC000042.007"), " 42  1 -5 -5  5  25 \r\n");
  EXPECT_EQ(DataFile("PR000042.007"), "");
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("PC000042.007", "000042", 0, "stopped"));
}

TEST_F(CardSession, PrecognitionDrawsTheTargetAfterTheCall) {
  session.trialCount = 1;
  const std::vector<int> targets = Targets(Noon(0));
  h.keys.Key("\r");
  h.keys.Then([] {
    for (int p = 1; p <= 5; ++p) EXPECT_FALSE(TargetPlaceShows(p)) << p;
  });
  h.keys.Key("\r");
  const int target = targets[1];
  // The second's pause of the draw passes; then the revealed target shows.
  h.keys.Wait(1000).Then([target] { EXPECT_TRUE(TargetPlaceShows(target)); });
  h.keys.Key("\x1b").Key("\x1b");
  RunCardSession(settings, session, kPrecognition);
  EXPECT_EQ(DataFile("PR000042.007"), ref::CardLine(1, 1, target, 1, target == 1));
}

TEST_F(CardSession, EscAtPressAnyKeyEndsOnlyTheSet) {
  session.trialCount = 2;
  const std::vector<int> first = Targets(Noon(0));
  const std::vector<int> second = Targets(Noon(2));
  h.keys.Key("\r");
  for (int c = 1; c <= 3; ++c) h.keys.Key("\r").Key(c == 3 ? "\x1b" : " ");
  h.keys.Key("\x1b");           // closing notes abandoned
  h.keys.Wait(2000).Key("\r");  // begin set number 2
  for (int c = 1; c <= 25; ++c) h.keys.Key("\r").Key(" ");
  h.keys.Type("done").Key("\r");
  RunCardSession(settings, session, kClairvoyance);
  EXPECT_TRUE(h.keys.ScriptDone());

  std::string raw;
  int m1 = 0, m2 = 0;
  for (int c = 1; c <= 3; ++c) raw += ref::CardLine(1, c, first[c], 1, m1 += first[c] == 1);
  for (int c = 1; c <= 25; ++c) raw += ref::CardLine(2, c, second[c], 1, m2 += second[c] == 1);
  EXPECT_EQ(DataFile("CL000042.007"),
            ref::Line({42, 1, m1 - 5, m1 - 5, 5, 25}) + ref::Line({42, 2, m2 - 5, m1 + m2 - 10, 5, 25}));
  EXPECT_EQ(DataFile("CR000042.007"), raw);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", static_cast<std::int16_t>(m2), "done"));
  // The closing entry counts what the trial data file holds: both sets' hits.
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_TRUE(v.findings.empty()) << journal::FindingLine(v.findings.front());
}

TEST_F(CardSession, TelepathyShowsTheTargetBeforeTheCallAndTabStopsTheTest) {
  session.trialCount = 3;
  helpCalls = 0;
  pc::SetHelpHandler(CountHelp);
  pc::ArmHelpKey(true);
  const std::vector<int> targets = Targets(Noon(0));
  h.keys.Then([] { EXPECT_NE(Row(9).find(" --- REMINDER! --- "), std::string::npos) << Row(9); });
  h.keys.Key("\r");
  for (int c = 1; c <= 3; ++c) {
    const int target = targets[static_cast<std::size_t>(c)];
    h.keys.Wait(1000).Then([target] { EXPECT_TRUE(TargetPlaceShows(target)); });
    h.keys.Press(pc::kF1);
    Call(target, Moves::kRightArrow);
    h.keys.Key(" ");
  }
  h.keys.Key("\t");
  h.keys.Then([] {
    EXPECT_TRUE(pc::HelpKeyArmed());
    EXPECT_EQ(Row(8).substr(7, 27), "Number of Correct Calls: 3 ");
  });
  h.keys.Type("tab").Key("\r");
  RunCardSession(settings, session, kTelepathy);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(helpCalls, 0);
  EXPECT_EQ(DataFile("TL000042.007"), ref::Line({42, 1, -2, -2, 5, 25}));
  std::string raw;
  for (int c = 1; c <= 3; ++c) raw += ref::CardLine(1, c, targets[c], targets[c], c);
  EXPECT_EQ(DataFile("TR000042.007"), raw);
  for (const journal::Finding& f : journal::VerifyDataDirectory(settings.dataPath).findings)
    EXPECT_NE(f.kind, journal::Finding::Kind::kCountsDiffer) << journal::FindingLine(f);
}

TEST_F(CardSession, MarkWrapsAroundBothWays) {
  session.trialCount = 1;
  settings.recordRawData = true;
  const std::vector<int> targets = Targets(Noon(0));
  h.keys.Key("\r");
  // Left from 1 gives 5, Right from 5 gives 1, twice round with the letters.
  h.keys.Press(pc::kLeft).Key("\r").Key(" ");
  h.keys.Press(pc::kLeft).Press(pc::kRight).Key("\r").Key(" ");
  h.keys.Type("MMMMMM").Key("\r").Key(" ");
  h.keys.Type("KKK").Key("\r").Key("\x1b");
  h.keys.Key("\x1b");
  RunCardSession(settings, session, kClairvoyance);
  const int calls[] = {0, 5, 1, 2, 3};
  std::string raw;
  int m = 0;
  for (int c = 1; c <= 4; ++c) raw += ref::CardLine(1, c, targets[c], calls[c], m += targets[c] == calls[c]);
  EXPECT_EQ(DataFile("CR000042.007"), raw);
}

TEST_F(CardSession, EscOnThePreparationScreenLeavesEveryFileUntouched) {
  for (TestKind type : {kPrecognition, kClairvoyance, kTelepathy}) {
    const auto before = Snapshot(dir.path());
    h.keys.Key("\x1b");
    RunCardSession(settings, session, type);
    EXPECT_TRUE(h.keys.ScriptDone());
    EXPECT_EQ(Snapshot(dir.path()), before) << InfoOf(type).code;
  }
}

TEST_F(CardSession, ClosedInputKeepsEveryFinishedCardAndSet) {
  session.trialCount = 2;
  const std::vector<int> targets = Targets(Noon(0));
  h.keys.Key("\r");
  for (int c = 1; c <= 25; ++c) h.keys.Key("\r").Key(" ");
  h.keys.Type("one").Key("\r").Wait(1000).Key("\r");
  h.keys.Key("\r").Key(" ");
  h.keys.Then([this] {
    // Every finished card and set is with the operating system already.
    const std::string raw = DataFile("CR000042.007");
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 26);
    const std::string trial = DataFile("CL000042.007");
    EXPECT_EQ(std::count(trial.begin(), trial.end(), '\n'), 1);
  });
  h.keys.Key("\r");  // the second call of set 2, then the input ends
  EXPECT_THROW(RunCardSession(settings, session, kClairvoyance), pc::InputClosed);
  int m = 0;
  std::string raw;
  for (int c = 1; c <= 25; ++c) raw += ref::CardLine(1, c, targets[c], 1, m += targets[c] == 1);
  EXPECT_EQ(DataFile("CL000042.007"), ref::Line({42, 1, m - 5, m - 5, 5, 25}));
  const std::string written = DataFile("CR000042.007");
  EXPECT_EQ(written.substr(0, raw.size()), raw);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 27);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", static_cast<std::int16_t>(m), "one"));
}

TEST_F(CardSession, FullDiskDuringASetEndsTheSessionWithItsError) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  session.trialCount = 2;
  const std::vector<int> targets = Targets(Noon(0));
  h.keys.Key("\r");
  // Once the session is recorded, files may not grow past 60 bytes: the
  // raw data of the third card no longer fits.
  h.keys.Then([] { fixture::LimitFileSize(60); });
  h.keys.Key("\r").Key(" ").Key("\r").Key(" ").Key("\r");
  h.keys.Then([] {
    fixture::LimitFileSize(-1);
    EXPECT_EQ(pc::CurrentScreenMode(), pc::ScreenMode::kText);
    EXPECT_EQ(pc::ScreenText(21, 3, 9), "Disk Full");
    EXPECT_NE(Row(22).find("CR000042.007"), std::string::npos) << Row(22);
  });
  h.keys.Key(" ");
  RunCardSession(settings, session, kClairvoyance);
  fixture::LimitFileSize(-1);
  EXPECT_TRUE(h.keys.ScriptDone());
  const std::string kept = ref::CardLine(1, 1, targets[1], 1, targets[1] == 1) +
                           ref::CardLine(1, 2, targets[2], 1, (targets[1] == 1) + (targets[2] == 1));
  EXPECT_EQ(DataFile("CR000042.007").substr(0, kept.size()), kept);
  EXPECT_EQ(DataFile("CL000042.007"), "");
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 0, ""));
}

}  // namespace

namespace {

class WholeCardTest : public fixture::Session {};

TEST_F(WholeCardTest, FromTheSubjectListToTheRecord) {
  h.keys.Key("\r");                          // >> ADD A NEW SUBJECT <<
  h.keys.Type("NEW PERSON").Press(pc::kF3);  // commits with the trials of the last session
  h.keys.Key("\r");                          // preparation screen
  h.keys.Key("\x1b");                        // stops at the first call
  h.keys.Type("whole").Key("\r");
  CardTest(settings, session, kPrecognition);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(session.subjectCode, "001");
  EXPECT_EQ(DataFile("PC000042.001"), " 42  1 -5 -5  5  25 \r\n");
  const std::string record = DataFile("VTRECORD.TBL");
  ASSERT_EQ(record.size(), 202u);
  EXPECT_EQ(record.substr(0, 37), "PC000042.001NEW PERSON               ");
  EXPECT_EQ(record.substr(132, 5), "whole");
}

TEST_F(WholeCardTest, NoSubjectNoSession) {
  testenv::WriteFile(settings.dataPath + "VTSUBJCT.TBL", "");  // the subject list creates it empty
  const auto before = Snapshot(dir.path());
  h.keys.Key("\x1b");
  CardTest(settings, session, kClairvoyance);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(Snapshot(dir.path()), before);
}

}  // namespace

namespace {

class CardVerdict : public CardSession {};

TEST_F(CardVerdict, FiveOfTwentyFiveIsChanceForTheCardTests) {
  session.trialCount = 100;
  const std::vector<int> targets = Targets(Noon(0));
  h.keys.Key("\r");
  for (int c = 1; c <= 5; ++c) {
    Call(targets[static_cast<std::size_t>(c)], Moves::kRightArrow);
    h.keys.Key(c == 5 ? "\x1b" : " ");  // the set ends after five matches
  }
  h.keys.Then([] {
    EXPECT_EQ(Row(10).substr(7, 27), "Percentage Correct:  20.00%");
    EXPECT_EQ(Row(11).substr(7, 30), "Not Statistically significant.");
  });
  h.keys.Key("\x1b");
  h.keys.Wait(1000).Key("\r").Key("\t").Key("\x1b");  // set 2 stopped at its first call
  RunCardSession(settings, session, kClairvoyance);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("CL000042.007"), ref::Line({42, 1, 0, 0, 5, 25}) + ref::Line({42, 2, -5, -5, 5, 25}));
}

}  // namespace
