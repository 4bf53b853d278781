// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "journal/journal_fixture.h"
#include "platform/screen.h"
#include "session/session.h"
#include "support/recorded.h"

using datafiles::FormatTrialLine;
using datafiles::GetInt16;
using datafiles::TestKind;
using psychokinesis::PsychokinesisTest;
using session::RecordSession;
using session::SessionFiles;

namespace {

namespace fs = std::filesystem;
using Kind = journal::Finding::Kind;
using testenv::Row;

// Journal entries written by hand, with every field a reader asks for.
std::string OpeningLine(int record, const std::string& file, const std::string& test = "KN", int planned = 1) {
  return nlohmann::json{{"prev", ""},
                        {"entry", "open"},
                        {"session", record},
                        {"record", record},
                        {"test", test},
                        {"subjectCode", "001"},
                        {"subjectName", "A"},
                        {"trialFile", file},
                        {"rawFile", nullptr},
                        {"planned", planned},
                        {"flipsPerTrial", test == "KN" || test == "BL" ? nlohmann::json(5) : nlohmann::json()},
                        {"source", "classic"},
                        {"time", "2026-01-01T00:00:00+00:00"}}
      .dump();
}

std::string ClosingLine(int record, const std::string& file) {
  return nlohmann::json{{"prev", ""},        {"entry", "close"},     {"session", record},
                        {"record", record},  {"trialFile", file},    {"done", 1},
                        {"hits", 0},         {"ended", "completed"}, {"detail", ""},
                        {"trialSha256", ""}, {"rawSha256", nullptr}, {"time", "2026-01-01T00:00:00+00:00"}}
      .dump();
}

class Journal : public jfix::Journalled {
 protected:
  std::vector<Kind> FindingKinds() const {
    std::vector<Kind> kinds;
    for (const journal::Finding& f : journal::VerifyDataDirectory(settings.dataPath).findings) kinds.push_back(f.kind);
    return kinds;
  }
  std::int16_t CorrectCallsOfRecord(int k) const {
    return GetInt16(DataFile("VTRECORD.TBL").substr(static_cast<std::size_t>(k - 1) * 202), 130);
  }
};

TEST_F(Journal, ASessionIsJournalledFromOpeningToCloseAndVerifies) {
  RunKinesis(2, 2);
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 3u);  // the station's key, the opening, the closing
  EXPECT_EQ(JournalText().back(), '\n');
  const std::vector<nlohmann::json> e = Entries();

  const nlohmann::json key = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(key["entry"], "key");
  EXPECT_EQ(key["prev"], Sha256Of(""));
  EXPECT_EQ(e[0]["prev"], Sha256Of(lines[0]));
  EXPECT_EQ(e[1]["prev"], Sha256Of(lines[1]));
  const nlohmann::json& open = e[0];
  EXPECT_EQ(open["entry"], "open");
  EXPECT_EQ(open["test"], "KN");
  EXPECT_EQ(open["session"], 42);
  EXPECT_EQ(open["record"], 1);
  EXPECT_EQ(open["subjectCode"], "007");
  EXPECT_EQ(open["subjectName"], "JANE Q. TESTPERSON-LONGERNAME");  // without the field's trailing blanks
  EXPECT_EQ(open["trialFile"], "KN000042.007");
  EXPECT_EQ(open["rawFile"], "KR000042.007");
  EXPECT_EQ(open["planned"], 2);
  EXPECT_EQ(open["flipsPerTrial"], 5);
  EXPECT_EQ(open["source"], "classic");
  EXPECT_EQ(open["program"], "vsptest3");
  EXPECT_TRUE(std::regex_match(open["version"].get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)"))) << open["version"];
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(open["time"].get<std::string>(), iso)) << open["time"];

  const nlohmann::json& close = e[1];
  EXPECT_EQ(close["entry"], "close");
  EXPECT_EQ(close["record"], 1);
  EXPECT_EQ(close["trialFile"], "KN000042.007");
  EXPECT_EQ(close["done"], 2);
  EXPECT_EQ(close["hits"], CorrectCallsOfRecord(1));
  EXPECT_EQ(close["ended"], "completed");
  EXPECT_EQ(close["trialSha256"], jfix::Sha256Sum(settings.dataPath + "KN000042.007"));
  EXPECT_EQ(close["rawSha256"], jfix::Sha256Sum(settings.dataPath + "KR000042.007"));
  EXPECT_TRUE(std::regex_match(close["time"].get<std::string>(), iso)) << close["time"];

  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_TRUE(v.findings.empty()) << journal::FindingLine(v.findings.front());
  EXPECT_EQ(v.ExitStatus(), 0);
}

// The closing entry holds the hashes of the bytes the session wrote, taken
// as they were written: a file changed before the close is found changed.
TEST_F(Journal, TheClosingHashesAreOfTheBytesWrittenNotOfTheFilesAtTheClose) {
  testenv::TempDir elsewhere;
  {
    const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kPsychokinesis);
    ASSERT_TRUE(files);
    files->WriteTrialLine(42, 1, 3, 3, 1, 5);
    files->WriteRawNow(" 42  1  1  1  1 \r\n");
    // What was written, kept aside before the files are changed under the session.
    testenv::WriteFile(elsewhere / "trial", DataFile("KN000042.007"));
    testenv::WriteFile(elsewhere / "raw", DataFile("KR000042.007"));
    testenv::WriteFile(settings.dataPath + "KN000042.007", "changed");
    testenv::WriteFile(settings.dataPath + "KR000042.007", "changed");
    ASSERT_EQ(files->End(journal::Ending::kStopped, "after trial 1"), pc::kNoError);
  }
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1]["trialSha256"], jfix::Sha256Sum(elsewhere / "trial"));
  EXPECT_EQ(e[1]["rawSha256"], jfix::Sha256Sum(elsewhere / "raw"));
  EXPECT_EQ(FindingKinds(), (std::vector<Kind>{Kind::kFileChanged, Kind::kFileChanged, Kind::kEndedEarly}));
}

// A session's files close once, by End or else when they go: End writes
// the closing entry and a later End or the destructor nothing more;
// closing the files alone leaves the session open in the journal, and
// files dropped without End are closed as interrupted, with what they hold.
TEST_F(Journal, SessionFilesCloseTheSessionOnceByEndOrWhenTheyGo) {
  struct Case {
    const char* what;
    bool end, endAgain, closeFilesFirst;
    const char* ended;
    const char* detail;
  } cases[] = {
      {"End", true, false, false, "completed", ""},
      {"End twice", true, true, false, "completed", ""},
      {"dropped", false, false, false, "interrupted", "ended before its close was written"},
      {"files closed, then dropped", false, false, true, "interrupted", "ended before its close was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = Entries().size();
    std::string trialFile;
    {
      const std::unique_ptr<SessionFiles> files = testenv::Recorded(settings, session, TestKind::kPsychokinesis);
      ASSERT_TRUE(files);
      trialFile = files->trialFileName();
      EXPECT_TRUE(files->Journalled());
      files->WriteTrialLine(42, 1, 3, 3, 1, 5);
      files->SetHits(1);
      if (c.closeFilesFirst) {
        files->Close();
        EXPECT_TRUE(files->Journalled()) << "closing the files leaves the session open";
        EXPECT_EQ(Entries().size(), before + 1);
      }
      if (c.end) {
        EXPECT_EQ(files->End(journal::Ending::kCompleted, ""), pc::kNoError);
        EXPECT_FALSE(files->Journalled());
      }
      if (c.endAgain) {
        EXPECT_EQ(files->End(journal::Ending::kStopped, "again"), pc::kNoError);
      }
    }
    const std::vector<nlohmann::json> e = Entries();
    ASSERT_EQ(e.size(), before + 2) << "one opening, one closing";
    const nlohmann::json& closing = e.back();
    EXPECT_EQ(closing["entry"], "close");
    EXPECT_EQ(closing["ended"], c.ended);
    EXPECT_EQ(closing["detail"], c.detail);
    EXPECT_EQ(closing["done"], 1);
    EXPECT_EQ(closing["hits"], 1);
    EXPECT_EQ(closing["trialSha256"], jfix::Sha256Sum(trialFile));
  }
}

// A subject code of code page 437 letters (from a subject table written
// elsewhere) names files whose names are not ASCII: the journal holds them
// in UTF-8 and still finds the files by them.
TEST_F(Journal, FileNamesBeyondAsciiAreJournalledInUtf8AndFound) {
  session.subjectCode = "\x82\x81\x80";  // e with acute, u with diaeresis, C with cedilla
  RunKinesis(2, 2);
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]["trialFile"], "KN000042.\u00e9\u00fc\u00c7");
  EXPECT_EQ(e[0]["subjectCode"], "\u00e9\u00fc\u00c7");
  EXPECT_EQ(e[1]["trialSha256"], jfix::Sha256Sum(settings.dataPath + "KN000042.\x82\x81\x80"));
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_TRUE(v.findings.empty()) << journal::FindingLine(v.findings.front());
  testenv::WriteFile(settings.dataPath + "KR000042.\x82\x81\x80", "changed");
  EXPECT_EQ(FindingKinds(), std::vector<Kind>{Kind::kFileChanged});
}

TEST_F(Journal, TamperingAndDamageAreFoundAndFail) {
  settings.recordRawData = true;
  RunKinesis(2, 2);
  RunKinesis(2, 2);
  const std::string journal = JournalText();
  std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 5u);
  const std::string keyLine = lines[0] + "\n";
  lines.erase(lines.begin());
  const std::string table = DataFile("VTRECORD.TBL");
  const std::string trial = DataFile("KN000043.007");
  std::string renumbered = table;
  renumbered.replace(202 + 37, 6, "000099");
  const std::string pristine = dir / "pristine";
  fs::copy(data, pristine, fs::copy_options::recursive);

  struct Case {
    const char* what;
    std::function<void()> damage;
    Kind found;
    std::string file;
  } cases[] = {
      {"a trial file changed",
       [&] { testenv::WriteFile(settings.dataPath + "KN000043.007", " 43  1  1  1  1  5 \r\n" + trial); },
       Kind::kFileChanged, "KN000043.007"},
      {"a raw-data file removed", [&] { fs::remove(settings.dataPath + "KR000042.007"); }, Kind::kFileChanged,
       "KN000042.007"},
      {"a journal line deleted",
       [&] { testenv::WriteFile(JournalPath(), keyLine + lines[0] + "\n" + lines[2] + "\n" + lines[3] + "\n"); },
       Kind::kBrokenChain, "VTJOURNL.LOG"},
      {"two journal lines swapped",
       [&] {
         testenv::WriteFile(JournalPath(),
                            keyLine + lines[0] + "\n" + lines[2] + "\n" + lines[1] + "\n" + lines[3] + "\n");
       },
       Kind::kBrokenChain, "VTJOURNL.LOG"},
      {"an entry's figures changed",
       [&] {
         std::string edited = lines[1];
         edited.replace(edited.find("\"done\":2"), 8, "\"done\":1");
         testenv::WriteFile(JournalPath(),
                            keyLine + lines[0] + "\n" + edited + "\n" + lines[2] + "\n" + lines[3] + "\n");
       },
       Kind::kBrokenChain, "VTJOURNL.LOG"},
      {"a torn last line", [&] { testenv::WriteFile(JournalPath(), journal.substr(0, journal.size() - 10)); },
       Kind::kTornEntry, "VTJOURNL.LOG"},
      {"a record gone", [&] { testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", table.substr(0, 202)); },
       Kind::kRecordGone, "KN000043.007"},
      {"the first journal line deleted",
       [&] { testenv::WriteFile(JournalPath(), lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n"); },
       Kind::kBrokenChain, "VTJOURNL.LOG"},
      {"a record's session number changed", [&] { testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", renumbered); },
       Kind::kRecordGone, "KN000043.007"},
      {"a record's session number changed, so that no entry is its",
       [&] { testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", renumbered); }, Kind::kNotJournalled,
       "KN000043.007"},
      {"the record table unreadable",
       [&] {
         fs::remove(settings.dataPath + "VTRECORD.TBL");
         fs::create_directory(settings.dataPath + "VTRECORD.TBL");
       },
       Kind::kRecordGone, "VTRECORD.TBL"},
  };
  for (const Case& c : cases) {
    fs::remove_all(data);
    fs::copy(pristine, data, fs::copy_options::recursive);
    ASSERT_EQ(journal::VerifyDataDirectory(settings.dataPath).ExitStatus(), 0);
    c.damage();
    const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
    EXPECT_EQ(v.ExitStatus(), 1) << c.what;
    bool found = false;
    for (const journal::Finding& f : v.findings) found |= f.kind == c.found && f.file == c.file;
    EXPECT_TRUE(found) << c.what;
  }
}

TEST_F(Journal, SessionsWithoutEntriesStoppedOrInterruptedAreListedButNoError) {
  RunKinesis(4, 1);  // stopped with Esc after trial 1
  // A record the DOS program wrote: no journal entry.
  std::string dosRecord = DataFile("VTRECORD.TBL");
  dosRecord.replace(0, 12, "CL000007.001");
  dosRecord.replace(37, 6, "000007");
  testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", DataFile("VTRECORD.TBL") + dosRecord);
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_EQ(v.ExitStatus(), 0);
  ASSERT_EQ(v.findings.size(), 2u);
  EXPECT_EQ(v.findings[0].kind, Kind::kEndedEarly);
  EXPECT_EQ(journal::FindingLine(v.findings[0]), "KN000042.007: stopped (Esc after trial 1), 1 of 4 trials");
  EXPECT_EQ(v.findings[1].kind, Kind::kNotJournalled);
  EXPECT_EQ(v.findings[1].file, "CL000007.001");
  EXPECT_EQ(Entries()[1]["ended"], "stopped");
  EXPECT_EQ(Entries()[1]["done"], 1);
}

// A station that dies in the middle of a session (no destructor runs) leaves
// an opening entry only; the next start closes it as interrupted, with the
// hashes of what its files hold, while a live station's session is left alone.
TEST_F(Journal, AnInterruptedSessionIsClosedAtTheNextStartButARunningOneIsNot) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SessionFiles* files = nullptr;  // never destroyed: the process dies under it
    try {
      pc::Result<std::unique_ptr<SessionFiles>> recorded = RecordSession(settings, session, TestKind::kPsychokinesis);
      if (recorded) files = recorded->release();
    } catch (...) {
      ::_exit(13);  // never on into the parent's other tests
    }
    const bool ok = files != nullptr;
    if (ok) {
      files->WriteTrialLine(42, 1, 3, 3, 1, 5);
      files->WriteTrialLine(42, 2, -1, -1, -1, 5);
    }
    char go = ok ? 'r' : 'f';
    (void)!::write(fromChild[1], &go, 1);
    (void)!::read(toChild[0], &go, 1);
    ::_exit(0);
  }
  char ready = 0;
  ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'r');
  pc::Result<int> closed = 0;
  ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
  EXPECT_EQ(closed.value_or(-1), 0) << "the station is still running its session";
  EXPECT_EQ(JournalLines().size(), 2u);  // the station's key, the opening
  EXPECT_EQ(FindingKinds(), std::vector<Kind>{Kind::kStillOpen});

  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
  EXPECT_EQ(closed.value_or(-1), 1);
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1]["ended"], "interrupted");
  EXPECT_EQ(e[1]["done"], 2);
  EXPECT_EQ(e[1]["hits"], 2);  // a HIGH trial that went high, a LOW one that went low
  EXPECT_EQ(e[1]["trialSha256"], jfix::Sha256Sum(settings.dataPath + "KN000042.007"));
  EXPECT_EQ(e[1]["rawSha256"], jfix::Sha256Sum(settings.dataPath + "KR000042.007"));
  EXPECT_EQ(FindingKinds(), std::vector<Kind>{Kind::kInterrupted});
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath).ExitStatus(), 0);
  ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
  EXPECT_EQ(closed.value_or(-1), 0) << "closed once only";
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
}

// Entries pair by what they say, not by how they are written (blanks after
// the colons): of these three sessions only the third, never closed, is
// closed at the start.
TEST_F(Journal, OnlySessionsLeftOpenAreClosedWhateverTheEntriesLookLike) {
  std::string spaced = OpeningLine(2, "KN000002.001");
  for (std::size_t at = 0; (at = spaced.find("\":", at)) != std::string::npos; at += 3) spaced.insert(at + 2, " ");
  const std::string lines[] = {OpeningLine(1, "KN000001.001"), ClosingLine(1, "KN000001.001"), spaced,
                               ClosingLine(2, "KN000002.001"), OpeningLine(3, "KN000003.001")};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  testenv::WriteFile(JournalPath(), text);
  pc::Result<int> closed = 0;
  ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
  EXPECT_EQ(closed.value_or(-1), 1);
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[5]["entry"], "close");
  EXPECT_EQ(e[5]["record"], 3);
  EXPECT_EQ(e[5]["ended"], "interrupted");
}

// Input that ends for good (a closed terminal, SIGTERM, SIGHUP) unwinds
// the session: its closing entry says so and counts the trials done.
TEST_F(Journal, ASessionEndedByClosedInputIsClosedAsInterrupted) {
  session.trialCount = 3;
  h.keys.Key("\r").Wait(3000).Key(" ").Wait(3000);
  EXPECT_THROW(PsychokinesisTest(settings, session, true), pc::InputClosed);
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1]["ended"], "interrupted");
  EXPECT_EQ(e[1]["detail"], "ended by a signal or a closed terminal");
  EXPECT_EQ(e[1]["done"], 2);
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath).ExitStatus(), 0);
}

TEST_F(Journal, ATornLastLineStaysALineOfItsOwnAndTheChainGoesOn) {
  RunKinesis(1, 1);
  const std::string whole = JournalText();
  const std::string torn = whole.substr(0, whole.size() - 40);
  testenv::WriteFile(JournalPath(), torn);
  {
    const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
    EXPECT_EQ(v.ExitStatus(), 1);
    // The record holds the closing notes the torn closing was written before.
    EXPECT_EQ(FindingKinds(), (std::vector<Kind>{Kind::kTornEntry, Kind::kClosingGone}));
  }
  RunKinesis(1, 1);
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 5u);  // the key, the opening, the torn closing, the next session's two
  EXPECT_EQ(lines[2], torn.substr(lines[0].size() + lines[1].size() + 2));
  EXPECT_EQ(nlohmann::json::parse(lines[3])["prev"], Sha256Of(lines[2]));
  EXPECT_EQ(nlohmann::json::parse(lines[3])["session"], 43);
  const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath);
  EXPECT_EQ(v.ExitStatus(), 1);
  EXPECT_EQ(FindingKinds(), (std::vector<Kind>{Kind::kDamagedEntry, Kind::kClosingGone}));
}

// A closing entry closes the newest open session of its record and trial
// data file; a torn line, however whole its text, is no entry.
TEST(JournalSessions, AClosingClosesTheNewestOpenSessionOfItsRecordAndFile) {
  struct Case {
    const char* what;
    std::vector<journal::Line> lines;
    std::vector<bool> closed;  // per session, in the order they opened
  };
  const std::vector<Case> cases = {
      {"two openings of one record and file",
       {{OpeningLine(1, "KN000001.001")}, {OpeningLine(1, "KN000001.001")}, {ClosingLine(1, "KN000001.001")}},
       {false, true}},
      {"one record with two files",
       {{OpeningLine(1, "KN000001.001")}, {OpeningLine(1, "KN000002.001")}, {ClosingLine(1, "KN000001.001")}},
       {true, false}},
      {"a closing of another record", {{OpeningLine(1, "KN000001.001")}, {ClosingLine(2, "KN000001.001")}}, {false}},
      {"a closing torn after its last brace",
       {{OpeningLine(1, "KN000001.001")}, {ClosingLine(1, "KN000001.001"), true}},
       {false}},
  };
  for (const Case& c : cases) {
    const std::vector<journal::SessionEntries> sessions = journal::SessionsOf(c.lines);
    std::vector<bool> closed;
    for (const journal::SessionEntries& s : sessions) closed.push_back(s.closing.has_value());
    EXPECT_EQ(closed, c.closed) << c.what;
  }
}

// A number member is taken only as a whole number within its field's range:
// a fraction, or a number too large for the field (which the parser holds
// as a double), makes the entry wrong instead of being cut to fit.
TEST(JournalEntries, NumberMembersOutsideTheirRangeMakeTheEntryWrong) {
  struct Case {
    const char* member;
    const char* value;
    bool taken;
  };
  const Case cases[] = {
      {"record", "7", true},           {"record", "2147483647", true},
      {"record", "2147483648", false}, {"record", "4294967303", false},
      {"record", "7.5", false},        {"record", "444444444444444444444444444444444444444444444444444444444", false},
      {"session", "32767", true},      {"session", "32768", false},
      {"session", "-32769", false},    {"planned", "-1e300", false},
  };
  for (const Case& c : cases) {
    std::string line = OpeningLine(7, "KN000007.001");
    const std::string member = "\"" + std::string(c.member) + "\":";
    const std::size_t at = line.find(member) + member.size();
    line.replace(at, line.find_first_of(",}", at) - at, c.value);
    const journal::Entry e = journal::ReadEntry({line});
    EXPECT_EQ(e.kind == journal::Entry::Kind::kOpening, c.taken) << c.member << " " << c.value;
    if (!c.taken) {
      EXPECT_NE(e.why.find("a member is missing or wrong"), std::string::npos) << c.value;
    }
  }
}

// A session found open at a start is closed with what its trial data file
// holds: its lines, and its hits as the summary would have counted them (a
// trial is a HIGH result when its sum is above 0; a set scores its
// deviation plus the 5 expected).
TEST_F(Journal, AnInterruptedSessionsHitsAreCountedFromItsTrialFile) {
  struct Case {
    const char* test;
    std::string lines;
    int done, hits;
  };
  const std::vector<Case> cases = {
      {"KN", FormatTrialLine(1, 1, 0, 0, 1, 4) + FormatTrialLine(1, 2, 0, 0, 1, 4) + FormatTrialLine(1, 3, 0, 0, -1, 4),
       3, 1},
      {"KN",
       FormatTrialLine(1, 1, 2, 2, 1, 4) + FormatTrialLine(1, 2, -2, 0, -1, 4) + FormatTrialLine(1, 3, 2, 2, -1, 4), 3,
       2},
      {"CL", FormatTrialLine(1, 1, 2, 2, 5, 25) + FormatTrialLine(1, 2, -1, 1, 5, 25), 2, 7 + 4},
      {"BL", FormatTrialLine(1, 1, 3, 3, 0, 5) + FormatTrialLine(1, 2, 1, 4, 0, 5), 2, 0},
  };
  for (const Case& c : cases) {
    const std::string file = std::string(c.test) + "000001.001";
    testenv::WriteFile(settings.dataPath + file, c.lines);
    testenv::WriteFile(JournalPath(), OpeningLine(1, file, c.test, c.done) + "\n");
    pc::Result<int> closed = 0;
    ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError) << c.test;
    ASSERT_EQ(closed.value_or(-1), 1) << c.test;
    const nlohmann::json closing = Entries().back();
    EXPECT_EQ(closing["done"], c.done) << c.lines;
    EXPECT_EQ(closing["hits"], c.hits) << c.lines;
  }
}

// An opening entry that cannot be written (here: past the file size limit)
// leaves no session in progress: no mark of a live station, and no closing
// entry for an opening the journal lacks.
TEST_F(Journal, AnOpeningThatCannotBeWrittenLeavesNoSessionOpen) {
  journal::Opening opening;
  opening.test = "KN";
  opening.record = 1;
  opening.session = 42;
  opening.trialFile = "KN000042.007";
  journal::Writer writer;
  std::string file;
  ASSERT_EQ(writer.Prepare(settings.dataPath, opening.record, file), pc::kNoError)
      << file;  // the key had, the mark taken
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit none = limit;
  none.rlim_cur = 0;
  void (*const previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  const int opened = writer.Open(settings.dataPath, opening);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(opened, 0);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(writer.Close({}), pc::kNoError);
  EXPECT_EQ(JournalText(), "");
  journal::Writer next;  // the record's next try, as another station makes it
  EXPECT_EQ(next.Prepare(settings.dataPath, opening.record, file), pc::kNoError) << "the record's mark is still held";
  next.Abandon();
}

}  // namespace
