// SPDX-License-Identifier: GPL-3.0-or-later
// The station's key in the user's configuration directory, and the faults
// of the journal's writer and reader mended with it: each with the case
// that showed it.
#include "journal/station.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "journal/journal.h"
#include "journal/journal_fixture.h"
#include "platform/screen.h"
#include "session/session.h"
#include "support/recorded.h"

using datafiles::TestKind;
using session::RecordSession;

namespace {

namespace fs = std::filesystem;
using Kind = journal::Finding::Kind;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class Station : public jfix::Journalled {
 protected:
  std::string StationDir() const { return dir.station() + "/vespran/"; }

  // A session refused before anything is written: the message names the
  // file, the counter, the record table and the data directory are as
  // they were.
  void ExpectRefusedUntouched(const std::string& file, const char* what) {
    h.keys.Then([&] { EXPECT_EQ(testenv::Row(22).substr(2, file.size()), file) << what; });
    h.keys.Key(" ");
    EXPECT_NE(RecordSession(settings, session, TestKind::kClairvoyance).error(), pc::kNoError) << what;
    EXPECT_TRUE(h.keys.ScriptDone()) << what;
    EXPECT_EQ(LastSession(), 41) << what;
    EXPECT_EQ(DataFile("VTRECORD.TBL"), "") << what;
    EXPECT_FALSE(fs::exists(settings.dataPath + "CL000042.007")) << what;
    EXPECT_FALSE(fs::exists(settings.dataPath + "CR000042.007")) << what;
  }
};

TEST_F(Station, TheKeyIsMadeOnFirstUseReadableByTheUserOnlyAndKeptAfter) {
  EXPECT_FALSE(fs::exists(StationDir()));
  RunKinesis(1, 1);
  EXPECT_EQ(ModeOf(dir.station() + "/vespran"), 0700u);
  EXPECT_EQ(ModeOf(StationDir() + "station.key"), 0600u);
  const std::string keyFile = testenv::ReadFile(StationDir() + "station.key");
  const std::string published = testenv::ReadFile(StationDir() + "station.pub");
  // "vespran station key 1", the seed and the public key it makes.
  const std::size_t seedAt = keyFile.find("\nseed ") + 6, publicAt = keyFile.find("\npublic ") + 8;
  ASSERT_EQ(keyFile.substr(0, seedAt), "vespran station key 1\nseed ");
  const auto made = crypto::Ed25519KeyOfSeed(*crypto::FromHex(keyFile.substr(seedAt, 64)));
  ASSERT_TRUE(made);
  EXPECT_EQ(keyFile.substr(publicAt, 64), crypto::Hex(made->publicKey));
  EXPECT_EQ(published.substr(0, 65), crypto::Hex(made->publicKey) + " ");
  // The journals file: the journal's first line, the first record, the directory.
  EXPECT_EQ(testenv::ReadFile(StationDir() + "journals"),
            Sha256Of(JournalLines()[0]) + " 1 " + fs::canonical(data).string() + "/\n");

  RunKinesis(1, 1);
  EXPECT_EQ(testenv::ReadFile(StationDir() + "station.key"), keyFile) << "one key for good";
  std::size_t announcements = 0;
  for (const std::string& line : JournalLines()) announcements += nlohmann::json::parse(line)["entry"] == "key";
  EXPECT_EQ(announcements, 1u);
}

// Nothing of the station's is made or read through a symbolic link: a link
// in place of its directory or of its key is refused, and the session with it.
TEST_F(Station, AKeyOrKeyDirectoryThatIsALinkIsRefused) {
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir.station());
  fs::create_directory_symlink(dir / "elsewhere", dir.station() + "/vespran");
  ExpectRefusedUntouched(dir.station() + "/vespran/station.key", "a linked directory");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  fs::remove(dir.station() + "/vespran");
  fs::create_directory(dir.station() + "/vespran");
  testenv::WriteFile(dir / "elsewhere/key", "vespran station key 1\n");
  fs::create_symlink(dir / "elsewhere/key", StationDir() + "station.key");
  ExpectRefusedUntouched(StationDir() + "station.key", "a linked key");
  EXPECT_EQ(testenv::ReadFile(dir / "elsewhere/key"), "vespran station key 1\n");
}

// Two processes making the key at once end up with the one key.
TEST_F(Station, StationsMakingTheKeyAtOnceShareIt) {
  std::vector<pid_t> children;
  for (int k = 0; k < 4; ++k) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      journal::StationKey key;
      std::string file;
      const pc::ErrorNumber err = journal::LoadStationKey(key, file);
      testenv::WriteFile(dir / ("id" + std::to_string(k)), key.id);
      ::_exit(err == pc::kNoError ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string first = testenv::ReadFile(dir / "id0");
  EXPECT_EQ(first.size(), 16u);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(testenv::ReadFile(dir / ("id" + std::to_string(k))), first);
}

// A journal that cannot be written (a FIFO, a directory, a link in its
// place) or a key that cannot be had used to leave the counter advanced, a
// record appended and empty trial files: now the session is refused with
// nothing written.
TEST_F(Station, AJournalOrKeyThatCannotBeHadLeavesEverythingUntouched) {
  ASSERT_EQ(::mkfifo(JournalPath().c_str(), 0600), 0);
  ExpectRefusedUntouched(JournalPath(), "a FIFO");
  fs::remove(JournalPath());
  fs::create_directory(JournalPath());
  ExpectRefusedUntouched(JournalPath(), "a directory");
  fs::remove(JournalPath());
  testenv::WriteFile(dir / "other.log", "");
  fs::create_symlink(dir / "other.log", JournalPath());
  ExpectRefusedUntouched(JournalPath(), "a link");
  EXPECT_EQ(testenv::ReadFile(dir / "other.log"), "");
  fs::remove(JournalPath());

  testenv::WriteFile(dir / "not-a-directory", "");
  ::setenv("XDG_CONFIG_HOME", (dir / "not-a-directory").c_str(), 1);
  ExpectRefusedUntouched(dir / "not-a-directory/vespran/station.key", "no configuration directory");
  EXPECT_FALSE(fs::exists(JournalPath())) << "the journal is not made for a session refused";
  ::setenv("XDG_CONFIG_HOME", dir.station().c_str(), 1);
  RunKinesis(1, 1);
  EXPECT_EQ(LastSession(), 42);
}

// An opening entry naming a file beyond ASCII, left open: the closing the
// next start writes names the file as the opening does (it was written
// back re-encoded, never paired, and every start closed it again).
TEST_F(Station, ASessionLeftOpenIsClosedOnceWhateverItsFileIsNamed) {
  const nlohmann::ordered_json opening = {{"prev", ""},
                                          {"entry", "open"},
                                          {"session", 42},
                                          {"record", 1},
                                          {"test", "KN"},
                                          {"subjectCode", "\u00e9\u00fc\u00c7"},
                                          {"subjectName", "A"},
                                          {"trialFile", "KN000042.\u00e9\u00fc\u00c7"},
                                          {"rawFile", nullptr},
                                          {"planned", 2},
                                          {"flipsPerTrial", 5},
                                          {"source", "classic"},
                                          {"time", "2026-01-01T00:00:00+00:00"}};
  testenv::WriteFile(JournalPath(), opening.dump() + "\n");
  testenv::WriteFile(settings.dataPath + "KN000042.\x82\x81\x80", " 42  1  1  1  1  5 \r\n");
  for (int start = 1; start <= 3; ++start) {
    pc::Result<int> closed = 0;
    ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
    EXPECT_EQ(closed.value_or(-1), start == 1 ? 1 : 0) << "start " << start;
  }
  const std::vector<nlohmann::json> e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1]["trialFile"], "KN000042.\u00e9\u00fc\u00c7");
  EXPECT_EQ(e[1]["done"], 1);
  EXPECT_EQ(e[1]["hits"], 1);
  const pc::Result<std::vector<journal::Line>> read = journal::ReadLines(settings.dataPath);
  ASSERT_EQ(read.error(), pc::kNoError);
  const std::vector<journal::Line> lines = read.value_or({});
  const std::vector<journal::SessionEntries> sessions = journal::SessionsOf(lines);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0].closing.has_value());
}

// One reader: a line that verification calls no entry (no "prev", a
// member of the wrong type) is no session for the tester either, and the
// tester closes nothing for it.
TEST_F(Station, ALineThatIsNoEntryForVerificationIsNoSessionForTheTester) {
  const nlohmann::ordered_json withoutPrev = {{"entry", "open"},
                                              {"session", 42},
                                              {"record", 1},
                                              {"test", "KN"},
                                              {"subjectCode", "007"},
                                              {"subjectName", "A"},
                                              {"trialFile", "KN000042.007"},
                                              {"rawFile", nullptr},
                                              {"planned", 2},
                                              {"flipsPerTrial", 5},
                                              {"source", "classic"},
                                              {"time", "2026-01-01T00:00:00+00:00"}};
  nlohmann::ordered_json wrongType = withoutPrev;
  wrongType["prev"] = "";
  wrongType["record"] = "1";
  testenv::WriteFile(JournalPath(), withoutPrev.dump() + "\n" + wrongType.dump() + "\n");
  const pc::Result<std::vector<journal::Line>> read = journal::ReadLines(settings.dataPath);
  ASSERT_EQ(read.error(), pc::kNoError);
  const std::vector<journal::Line> lines = read.value_or({});
  EXPECT_TRUE(journal::SessionsOf(lines).empty());
  pc::Result<int> closed = 0;
  ASSERT_EQ((closed = journal::CloseInterruptedSessions(settings.dataPath)).error(), pc::kNoError);
  EXPECT_EQ(closed.value_or(-1), 0);
  std::vector<Kind> kinds;
  for (const journal::Finding& f : journal::VerifyDataDirectory(settings.dataPath).findings) kinds.push_back(f.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kDamagedEntry, Kind::kDamagedEntry}));
}

}  // namespace
