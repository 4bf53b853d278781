// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "dialogs/dialogs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session/session_fixture.h"
#include "support/recorded.h"

using datafiles::FlipLineText;
using datafiles::kTestRecordLength;
using datafiles::SettingsOf;
using datafiles::SetupValues;
using datafiles::SetupValuesOf;
using datafiles::TestKind;
using dialogs::CurrentHelpTopic;
using dialogs::HelpTopic;
using session::PrepareScreen;
using session::RecordSession;
using session::SessionFiles;
using session::ShowReminder;
using testenv::Row;
using values::kBold;
using values::kWarning;
using values::Palette;

namespace {

class Ready : public fixture::Session {};

// ---- Preparation screens ---------------------------------------------------

struct OpeningCase {
  bool (*screen)(const Palette&, session::Session&);
  const char* line1;
  const char* line3;
};

const OpeningCase kOpenings[] = {
    {PrepareScreen, "PREPARE YOURSELF! -- Take a deep breath and focus your thoughts. ",
     "To stop the test at any time, press ESC.    -- GOOD LUCK!        "},
    {ShowReminder, " --- REMINDER! --- ", "To stop test, press ESC. -- For Help press F1-Help.  "},
};

TEST_F(Ready, OpeningScreensShowTitleTextsAndClearAfterwards) {
  for (const OpeningCase& c : kOpenings) {
    session.testNumber = 7;
    pc::Color(7, 0);
    pc::Cls();
    h.keys.Then([&] {
      EXPECT_NE(Row(8).find("  Test Number 1  "), std::string::npos) << Row(8);
      EXPECT_NE(Row(9).find(c.line1), std::string::npos) << Row(9);
      EXPECT_NE(Row(11).find(c.line3), std::string::npos) << Row(11);
      EXPECT_NE(Row(14).find("  Press Any Key when you ready to begin the test.  "), std::string::npos);
      EXPECT_EQ(testenv::Fg(9, 40), testenv::kColours[kWarning].fg);
      EXPECT_EQ(testenv::Bg(14, 40), testenv::kColours[kBold].bg);
    });
    h.keys.Key("\r");
    EXPECT_TRUE(c.screen(settings.colors, session));
    EXPECT_EQ(session.testNumber, 1);
    for (int r = 8; r <= 19; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
    EXPECT_EQ(pc::ScreenText(24, 1, 9), "F1 - Help");
  }
}

TEST_F(Ready, OnlyEscStopsTheSession) {
  struct Case {
    std::string key;
    int chosen;
  } cases[] = {{"\x1b", 0}, {"\r", 1}, {pc::ExtendedKey(pc::kRight), 1}, {pc::ExtendedKey(pc::kF3), 1}, {"q", 1}};
  for (const OpeningCase& screen : kOpenings) {
    for (const Case& c : cases) {
      h.keys.Key(c.key);
      EXPECT_EQ(screen.screen(settings.colors, session), c.chosen == 1) << static_cast<int>(c.key.back());
    }
  }
}

int helpCalls = 0;
std::string helpTopicSeen;
void CountHelp() {
  ++helpCalls;
  helpTopicSeen = CurrentHelpTopic();
}

TEST_F(Ready, F1ShowsHelpAndTheScreenKeepsWaiting) {
  helpCalls = 0;
  pc::SetHelpHandler(CountHelp);
  pc::ArmHelpKey(true);
  const HelpTopic topic("CLAIRVOYANCE");
  h.keys.Press(pc::kF1).Key("x");
  EXPECT_TRUE(PrepareScreen(settings.colors, session));
  EXPECT_EQ(helpCalls, 1);
  EXPECT_EQ(helpTopicSeen, "CLAIRVOYANCE");
}

// ---- Recording -------------------------------------------------------------

TEST_F(Ready, RecordSessionNumbersRecordsAndCreatesTheFiles) {
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kClairvoyance);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->number(), 42);
  EXPECT_EQ(LastSession(), 42);
  EXPECT_EQ(files->trialFileName(), settings.dataPath + "CL000042.007");
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 0, ""));
  EXPECT_TRUE(std::filesystem::exists(settings.dataPath + "CL000042.007"));
  EXPECT_TRUE(std::filesystem::exists(settings.dataPath + "CR000042.007"));
  files->Close();

  const std::unique_ptr<SessionFiles> second = testenv::Recorded(settings, session, TestKind::kPsychokinesis);
  ASSERT_TRUE(second);
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(202), ExpectedRecord("KN000043.007", "000043", 0, ""));
}

TEST_F(Ready, RawDataFileOnlyForExactlyY) {
  for (const char* setting : {"y", "N", ""}) {
    SetupValues values = SetupValuesOf(settings);
    values.recordRawData = setting;
    settings = SettingsOf(values);
    const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kPrecognition);
    ASSERT_TRUE(files);
    const std::string name = "PR0000" + std::to_string(files->number()) + ".007";
    EXPECT_FALSE(std::filesystem::exists(settings.dataPath + name)) << setting;
    EXPECT_FALSE(files->RecordsRawData());
  }
}

TEST_F(Ready, NumbersThatComeRoundAgainNeverEmptyEarlierFiles) {
  testenv::WriteFile(settings.programPath + "SESSION.TBL", fixture::CounterFile(31999));
  testenv::WriteFile(settings.dataPath + "CL032000.007", "old trial data");
  testenv::WriteFile(settings.dataPath + "CR000000.007", "old raw data");
  testenv::WriteFile(settings.dataPath + "KL000001.007", "another test's file");
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kClairvoyance);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->number(), 1);
  EXPECT_EQ(LastSession(), 1);
  EXPECT_EQ(DataFile("CL032000.007"), "old trial data");
  EXPECT_EQ(DataFile("CR000000.007"), "old raw data");
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(0, 12), "CL000001.007");
}

TEST_F(Ready, SessionAfter32000IsZeroWhenItsFilesAreFree) {
  testenv::WriteFile(settings.programPath + "SESSION.TBL", fixture::CounterFile(32000));
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kTelepathy);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->number(), 0);
  EXPECT_EQ(files->trialFileName(), settings.dataPath + "TL000000.007");
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(37, 6), "000000");
}

TEST_F(Ready, WorkedExampleLinesAndTrueThirtyTwoBitValues) {
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kClairvoyance);
  ASSERT_TRUE(files);
  files->WriteTrialLine(42, 1, 2, 2, 5, 25);
  files->WriteTrialLine(42, 2, -2, 0, 5, 25);
  files->WriteTrialLine(42, 3, 0, 0, 5, 25);
  files->WriteTrialLine(1, 2, 40001, -70000, -1, 99999);
  // Each line is with the operating system as soon as it is written.
  EXPECT_EQ(DataFile("CL000042.007"),
            " 42  1  2  2  5  25 \r\n"
            " 42  2 -2  0  5  25 \r\n"
            " 42  3  0  0  5  25 \r\n"
            " 1  2  40001 -70000 -1  99999 \r\n");
}

TEST_F(Ready, RawLinesReachTheFileAtFlushAndAtClose) {
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kPsychokinesis);
  ASSERT_TRUE(files);
  files->WriteRawText(FlipLineText(1, 1, -1, -1, -1));
  files->FlushRaw();
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1 -1 -1 -1 \r\n");
  files->WriteRawText(FlipLineText(1, 100000, 1, 40000, -33000));
  files->Close();
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1 -1 -1 -1 \r\n 1  100000  1  40000 -33000 \r\n");
}

TEST_F(Ready, RawTextWrittenAtOnceFollowsWhatWasCollected) {
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kPsychokinesis);
  ASSERT_TRUE(files);
  files->WriteRawText(FlipLineText(1, 1, 1, 1, 1));
  files->WriteRawNow(FlipLineText(1, 2, -1, 0, 0));
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1  1  1  1 \r\n 1  2 -1  0  0 \r\n");
  files->WriteRawNow(FlipLineText(1, 3, 1, 1, 1));
  files->FlushRaw();
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1  1  1  1 \r\n 1  2 -1  0  0 \r\n 1  3  1  1  1 \r\n");
}

// ---- Files that cannot be written ------------------------------------------

TEST_F(Ready, FullDiskAtTheRecordIsReportedAndNothingMoreIsCreated) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", std::string(kTestRecordLength, ' '));
  fixture::LimitFileSize(kTestRecordLength);  // the second record does not fit
  h.keys.Then([] {
    EXPECT_EQ(pc::ScreenText(21, 3, 9), "Disk Full");
    EXPECT_NE(Row(22).find("VTRECORD.TBL"), std::string::npos) << Row(22);
  });
  h.keys.Key("\r");
  EXPECT_EQ(RecordSession(settings, session, TestKind::kClairvoyance).error(), pc::kDiskFull);
  fixture::LimitFileSize(-1);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(h.keys.ToneCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(settings.dataPath + "CL000042.007"));
}

// Links planted in the data directory may not carry the files's writes
// elsewhere: the table's or a trial file's, made to point outside.
TEST_F(Ready, PlantedLinksOutOfTheDataDirectoryAreRefused) {
  for (const char* planted : {"VTRECORD.TBL", "CL000042.007", "CR000042.007"}) {
    SCOPED_TRACE(planted);
    SetUp();
    testenv::WriteFile(dir / "victim", "precious");
    std::error_code linked;
    std::filesystem::create_symlink(dir / "victim", settings.dataPath + planted, linked);
    // Wine answers a program's request for a link as done and makes none.
    if (!std::filesystem::is_symlink(settings.dataPath + planted))
      GTEST_SKIP() << "this host made no symbolic link (" << linked.message() << ")";
    std::string shown;
    h.keys.Then([&] { shown = Row(21).substr(2, 18); }).Key("\r");
    const pc::Result<std::unique_ptr<SessionFiles>> files = RecordSession(settings, session, TestKind::kClairvoyance);
    const pc::ErrorNumber error = files.error();
    EXPECT_EQ(testenv::ReadFile(dir / "victim"), "precious");
    // The table is refused outright; a trial file's name is passed over as
    // taken, and the next files number's files are made.
    if (std::string(planted) == "VTRECORD.TBL") {
      EXPECT_EQ(error, pc::kPathFileAccessError);
      EXPECT_EQ(shown, "Path/File access e");
    } else {
      ASSERT_EQ(error, pc::kNoError);
      EXPECT_EQ((*files)->number(), 43);
      (*files)->Close();
    }
    std::filesystem::remove_all(data);
  }
}

TEST_F(Ready, DataDirectoryThatCannotHoldFilesIsReported) {
  testenv::WriteFile(dir / "plainfile", "not a directory");
  settings.dataPath = dir / "plainfile/";
  h.keys.Then([&] { EXPECT_NE(Row(22).find(settings.dataPath + "VTRECORD.TBL"), std::string::npos) << Row(22); });
  h.keys.Key("\r");
  // No files come back: none is left open.
  EXPECT_NE(RecordSession(settings, session, TestKind::kClairvoyance).error(), pc::kNoError);
  EXPECT_EQ(testenv::ReadFile(dir / "plainfile"), "not a directory");
}

TEST_F(Ready, TrialLineThatCannotBeWrittenKeepsTheFirstError) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kClairvoyance);
  ASSERT_TRUE(files);
  fixture::LimitFileSize(0);
  files->WriteTrialLine(1, 1, 0, 0, 5, 25);
  files->WriteTrialLine(1, 2, 0, 0, 5, 25);
  fixture::LimitFileSize(-1);
  EXPECT_EQ(files->error(), pc::kDiskFull);
  EXPECT_EQ(files->errorFile(), settings.dataPath + "CL000042.007");
}

}  // namespace
