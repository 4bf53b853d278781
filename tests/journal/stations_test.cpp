// SPDX-License-Identifier: GPL-3.0-or-later
// Several stations on one data directory: the recording path run in forked
// processes at once, round after round, and locks another station holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "journal/journal_fixture.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session/session.h"
#include "subjects/subjects.h"
#include "summary/summary.h"
#include "support/recorded.h"

using datafiles::GetInt16;
using datafiles::NextSubjectCode;
using datafiles::ReadCounter;
using datafiles::TestKind;
using session::RecordSession;
using session::SessionFiles;
using subjects::SelectSubject;
using summary::kCoinChance;
using summary::ShowSummary;

namespace {

// Each round runs 6 stations of 12 sessions, 72 in all, so the three rounds record 216. Two
// schemes below limit these counts: a station must be a single digit to make a three-character
// subject code, and the session index must stay under 100 to be told apart from the station in the
// summary's number.
constexpr int kStations = 6;
constexpr int kSessionsEach = 12;
constexpr int kRounds = 3;

// A child shares nothing with the test but the files on disk and its exit status. It works on
// forked copies of the settings, session and key script, and an EXPECT that fails inside it is not
// counted by the parent, so each failure has to become a nonzero status.
class Stations : public jfix::Journalled {
 protected:
  // One station's sessions; the exit status says what went wrong.
  [[noreturn]] void RunStation(int station) {
    session.subjectCode = "00" + std::to_string(station);
    for (int k = 0; k < kSessionsEach; ++k) {
      pc::Result<std::unique_ptr<SessionFiles>> recorded = RecordSession(settings, session, TestKind::kPsychokinesis);
      // The statuses tell the failures apart: 10 for a session refused, 11 for a closing that
      // failed, 12 for scripted keys left unread, 13 for an exception. `_exit` skips the exit
      // handlers and stream buffers inherited from the parent.
      if (!recorded) ::_exit(10);
      const std::unique_ptr<SessionFiles> files = std::move(*recorded);
      files->WriteTrialLine(files->number(), 1, 1, 1, 1, 5);
      files->SetHits(1);  // a HIGH trial that went high, as its closing entry must count it
      // The notes must be queued before ShowSummary, which reads them from the script. They name
      // the session's own file and station, for example "KN000042.001 station 001", so the parent
      // can tell whose summary reached which record.
      h.keys.Type(files->trialFileName().substr(settings.dataPath.size()) + " station " + session.subjectCode)
          .Key("\r");
      // The station is kept in the hundreds: station 3 with k = 5 gives 305, and dividing by 100
      // gives back 3.
      ShowSummary(settings, session, static_cast<std::int16_t>(station * 100 + k), 1, kCoinChance, files->record());
      if (files->End(journal::Ending::kCompleted, "") != pc::kNoError) ::_exit(11);
    }
    ::_exit(h.keys.ScriptDone() ? 0 : 12);
  }

  void RunRound() {
    // All children are forked before the first is waited for; waiting inside the loop would run
    // the stations one after another and nothing would compete.
    std::vector<pid_t> children;
    for (int station = 1; station <= kStations; ++station) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Whatever goes wrong, the child ends here and never runs on into
        // the parent's other tests.
        try {
          RunStation(station);
        } catch (...) {
          ::_exit(13);
        }
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // WIFEXITED comes first because a child killed by a signal has no exit status. The number
      // printed is the raw wait status, so on Linux an exit with 10 shows as 2560.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
};

TEST_F(Stations, SessionsRecordedAtOnceKeepTheirNumbersRecordsFilesAndSummaries) {
  settings.recordRawData = false;
  for (int round = 1; round <= kRounds; ++round) {
    RunRound();
    // The total is cumulative, since the data directory is kept between rounds: 72, 144 and 216
    // records, with the last session number 113, 185 and 257.
    const int sessions = round * kStations * kSessionsEach;
    const std::string table = DataFile("VTRECORD.TBL");
    ASSERT_EQ(table.size(), static_cast<std::size_t>(sessions) * 202) << "round " << round;
    EXPECT_EQ(LastSession(), 41 + sessions);
    std::set<int> numbers;
    for (int k = 0; k < sessions; ++k) {
      const std::string record = table.substr(static_cast<std::size_t>(k) * 202, 202);
      // The offsets used here and below are the record's layout: the file name in the first 12
      // bytes, the session digits at 37, a 16-bit number at 130, and the notes from 132 to the end
      // at 202.
      const std::string fileName = record.substr(0, 12), digits = record.substr(37, 6);
      const int number = std::stoi(digits);
      EXPECT_TRUE(numbers.insert(number).second) << "files " << number << " twice";
      const std::string code = fileName.substr(9, 3);
      EXPECT_EQ(fileName, "KN" + digits + "." + code);
      // The whole file is compared, so a second station's line in the same file would fail as
      // surely as a wrong number.
      EXPECT_EQ(DataFile(fileName), " " + std::to_string(number) + "  1  1  1  1  5 \r\n") << fileName;
      // Each summary landed in its own files's record.
      const std::string notes = fileName + " station " + code;
      // The 24 characters of "KN000042.001 station 001" are followed by 46 spaces to fill the 70
      // of the field.
      EXPECT_EQ(record.substr(132), notes + std::string(70 - notes.size(), ' ')) << k + 1;
      EXPECT_EQ(GetInt16(record, 130) / 100, std::stoi(code)) << k + 1;
    }
    const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
    // The message after `<<` is evaluated only when the expectation fails, so `front()` is never
    // called on an empty list.
    EXPECT_TRUE(v.findings.empty()) << journal::FindingLine(v.findings.front());
    // One key: the stations are one user's, and announce it once.
    EXPECT_EQ(JournalLines().size(), static_cast<std::size_t>(sessions) * 2 + 1);
  }
}

TEST_F(Stations, SubjectCodesStayUniqueWhenStationsTakeThemAtOnce) {
  // The counter has to start from zero, because its final value is compared with the number of
  // codes taken.
  testenv::WriteFile(settings.programPath + "SESSION.TBL", std::string(256, '\0'));
  // 200 of the 201 codes there are.
  constexpr int kCodeStations = 5, kCodesEach = 40;
  int pipes[kCodeStations][2];
  std::vector<pid_t> children;
  for (int station = 0; station < kCodeStations; ++station) {
    ASSERT_EQ(::pipe(pipes[station]), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A file error ends the child at once (the lock's waits return
      // errors; nothing here throws).
      std::string codes;
      for (int k = 0; k < kCodesEach; ++k) {
        const pc::Result<std::optional<std::string>> code = NextSubjectCode(settings.programPath, {});
        // An error and an empty optional both end the child, so a child that exits with 0 has
        // written exactly 40 codes.
        if (!code || !code->has_value()) ::_exit(1);
        codes += **code;
      }
      (void)!::write(pipes[station][1], codes.data(), codes.size());
      ::_exit(0);
    }
    ::close(pipes[station][1]);
    children.push_back(child);
  }
  std::set<std::string> all;
  for (int station = 0; station < kCodeStations; ++station) {
    char codes[kCodesEach * 3];
    // One read is enough: the 120 bytes are written at once and fit within what a pipe takes
    // atomically. The parent closed its write end before the next fork, so if a child dies without
    // writing, this read returns 0 instead of blocking.
    ASSERT_EQ(::read(pipes[station][0], codes, sizeof codes), static_cast<ssize_t>(sizeof codes));
    for (int k = 0; k < kCodesEach; ++k) all.insert(std::string(codes + 3 * k, 3));
    int status = -1;
    ASSERT_EQ(::waitpid(children[static_cast<std::size_t>(station)], &status, 0), children[station]);
    EXPECT_EQ(status, 0);
    ::close(pipes[station][0]);
  }
  // A code handed out twice would collapse in the set and leave fewer than 200.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kCodeStations * kCodesEach));
  const pc::Result<std::int16_t> added = ReadCounter(settings.programPath, 2);
  ASSERT_EQ(added.error(), pc::kNoError);
  EXPECT_EQ(*added, kCodeStations * kCodesEach);
}

TEST_F(Stations, SubjectsAddedAtOnceAllLandInTheTableWithTheirOwnCodes) {
  constexpr int kAddingStations = 4, kSubjectsEach = 10;
  std::vector<pid_t> children;
  for (int station = 1; station <= kAddingStations; ++station) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int k = 1; k <= kSubjectsEach; ++k) {
          // Enter begins the addition, the name fills the form and F3 commits it. Only one
          // subject's keys are queued at a time, and each name is unique, so a lost or overwritten
          // record can be traced to its station.
          h.keys.Key("\r").Type("STATION " + std::to_string(station) + " SUBJECT " + std::to_string(k));
          h.keys.Press(pc::kF3);
          if (!SelectSubject(settings, TestKind::kClairvoyance, session)) ::_exit(1);
        }
      } catch (...) {
        ::_exit(13);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
  }
  const std::string table = DataFile("VTSUBJCT.TBL");
  // 40 records of 85 bytes make 3400; the name takes the first 35 bytes of each and the code the
  // next 3.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kAddingStations * kSubjectsEach * 85));
  std::set<std::string> names, codes;
  for (std::size_t k = 0; k < table.size() / 85; ++k) {
    names.insert(table.substr(k * 85, 35));
    codes.insert(table.substr(k * 85 + 35, 3));
  }
  EXPECT_EQ(codes.size(), static_cast<std::size_t>(kAddingStations * kSubjectsEach));
  for (int station = 1; station <= kAddingStations; ++station) {
    for (int k = 1; k <= kSubjectsEach; ++k) {
      std::string name = "STATION " + std::to_string(station) + " SUBJECT " + std::to_string(k);
      name.resize(35, ' ');
      // A set counts 0 or 1, so this alone shows only that the name is present. With 40 different
      // names found in a table of exactly 40 records, none can be there twice.
      EXPECT_EQ(names.count(name), 1u) << name;
    }
  }
}

// A lock that another station keeps: the message says so after a few
// seconds, and nothing of the files is written.
TEST_F(Stations, ALockHeldElsewhereLeavesEverythingUntouched) {
  struct Case {
    const char* held;
    std::string file;
  } cases[] = {{"the data directory's", settings.dataPath + "VTRECORD.TBL"},
               {"the counter file's", settings.programPath + "SESSION.TBL"}};
  for (const Case& c : cases) {
    pc::FileLock other;
    // The lock is held by this same process, so the test depends on two FileLock objects excluding
    // each other even within one process.
    ASSERT_EQ(other.Take(c.file, 0, 0, 0), pc::kNoError);
    h.keys.Then([] {
      EXPECT_EQ(pc::RowText(21).substr(2), "The data files are in use by another station.");
      EXPECT_EQ(pc::RowText(22).substr(2), "Nothing was recorded; please try again.");
    });
    h.keys.Key(" ");
    EXPECT_EQ(RecordSession(settings, session, TestKind::kClairvoyance).error(), pc::kPermissionDenied) << c.held;
    // A script run to its end shows that the message was displayed and waited for a key; the
    // checks in the callback would otherwise be skipped unnoticed.
    EXPECT_TRUE(h.keys.ScriptDone());
    EXPECT_EQ(LastSession(), 41);
    EXPECT_EQ(DataFile("VTRECORD.TBL"), "");
    EXPECT_FALSE(std::filesystem::exists(settings.dataPath + "CL000042.007"));
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));
  }
}

// Closing the sessions found open at a start appends to the journal as a
// session does: under the data directory's lock, or not at all.
TEST_F(Stations, SessionsLeftOpenAreClosedAtAStartOnlyUnderTheDataDirectorysLock) {
  {
    journal::Opening opening;
    opening.test = "KN";
    opening.record = 1;
    opening.session = 42;
    opening.trialFile = "KN000042.007";
    opening.planned = 1;
    journal::Writer station;  // gone without its closing entry, as a station that died
    ASSERT_EQ(station.Open(settings.dataPath, opening), pc::kNoError);
  }
  // Taken after the opening is written, so the comparison below covers that entry too.
  const std::string before = JournalText();
  const std::size_t lines = JournalLines().size();
  pc::FileLock other;
  ASSERT_EQ(other.Take(settings.dataPath + "VTRECORD.TBL", 0, 0, 0), pc::kNoError);
  pc::Result<int> closed = journal::CloseInterruptedSessions(settings.dataPath);
  EXPECT_EQ(closed.error(), pc::kPermissionDenied);
  EXPECT_EQ(JournalText(), before);
  // Nothing but the lock changes between the two calls, which shows that the lock alone caused the
  // refusal.
  other.Release();
  ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
  EXPECT_EQ(closed.value_or(-1), 1);
  ASSERT_EQ(JournalLines().size(), lines + 1);
  EXPECT_EQ(Entries().back()["ended"], "interrupted");
}

// The counter is taken when an addition begins, the table when the form is
// committed.
TEST_F(Stations, ASubjectCounterOrTableHeldElsewhereStoresNothing) {
  struct Case {
    std::string held, message, typed;
  } cases[] = {
      {settings.programPath + "SESSION.TBL", "The subject counter is in use by another station.", ""},
      {settings.dataPath + "VTSUBJCT.TBL", "The subject table is in use by another station.", "WAITING SUBJECT"}};
  for (const Case& c : cases) {
    // Read afresh for each case, as the counter may have moved in an earlier one.
    const std::string counters = testenv::ReadFile(settings.programPath + "SESSION.TBL");
    pc::FileLock other;
    ASSERT_EQ(other.Take(c.held, 0, 0, 0), pc::kNoError);
    h.keys.Key("\r");
    if (!c.typed.empty()) h.keys.Type(c.typed).Press(pc::kF3);
    // The flag proves that the callback ran, since SelectSubject may also leave by the exception
    // caught below.
    bool shown = false;
    h.keys.Then([&] {
      shown = true;
      EXPECT_EQ(pc::RowText(21).substr(2), c.message);
      EXPECT_EQ(pc::RowText(22).substr(2), "Nothing was stored; please try again.");
    });
    h.keys.Key(" ");
    bool chosen = false;
    try {
      chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
    } catch (const pc::InputClosed&) {
      // a screen still waiting when the script ends
    }
    EXPECT_TRUE(shown) << c.held;
    EXPECT_FALSE(chosen) << c.held;
    EXPECT_EQ(DataFile("VTSUBJCT.TBL"), "") << c.held;
    // With a name typed, the addition had already begun and taken the counter before the table was
    // refused, so the counter is compared only in the first case.
    if (c.typed.empty()) {
      EXPECT_EQ(testenv::ReadFile(settings.programPath + "SESSION.TBL"), counters) << "the counter did not move";
    }
  }
}

}  // namespace
