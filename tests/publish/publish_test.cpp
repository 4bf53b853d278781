// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/publish.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "journal/journal_fixture.h"
#include "publish/plan.h"

namespace {

// Plans publications from data directories that test sessions have filled, then checks the plan,
// the copying and a few rules on names and paths. RunKinesis has to come first, because Planned
// and OpenedFiles read the data as it stands when they are called. Expected file names are taken
// from the journal's opening entries, so nothing depends on how a session names its files. The
// last three tests run no sessions and check one function each.
class Plan : public jfix::Journalled {
 protected:
  // A planning error marks the test failed but does not stop it: the caller then goes on with an
  // empty plan.
  publish::Plan Planned(const std::set<std::string>& published = {}) {
    pc::TextResult<publish::Plan> plan = publish::PlanPublication(settings.dataPath, published);
    EXPECT_EQ(plan.error(), "");
    return plan.value_or({});
  }
  template <typename File>
  static std::set<std::string> Names(const std::vector<File>& files) {
    std::set<std::string> names;
    for (const auto& f : files) names.insert(f.name);
    return names;
  }
  // The trial data, raw-data and decoy file names of the journal's opening
  // entries, the trial data file's first.
  std::vector<std::vector<std::string>> OpenedFiles() const {
    std::vector<std::vector<std::string>> files;
    for (const auto& e : Entries()) {
      if (e["entry"] != "open") continue;
      files.push_back({e["trialFile"]});
      // A raw-data or decoy name counts only when the entry holds a string, so a list has one to
      // three names.
      for (const char* key : {"rawFile", "decoyFile"})
        if (e[key].is_string()) files.back().push_back(e[key]);
    }
    return files;
  }
};

TEST_F(Plan, HoldsTheTablesAndEveryClosedSessionsFilesAsTheyAre) {
  RunKinesis(2, 2);
  RunKinesis(2, 1);  // stopped early: closed all the same
  const auto files = OpenedFiles();
  ASSERT_EQ(files.size(), 2u);
  const publish::Plan plan = Planned();
  std::set<std::string> expected;
  for (const auto& names : files) {
    ASSERT_EQ(names.size(), 3u);
    expected.insert(names.begin(), names.end());
  }
  EXPECT_EQ(Names(plan.sessions), expected);
  // The digest in the plan must match the file as it is on disk now, not merely be present.
  for (const auto& f : plan.sessions) EXPECT_EQ(f.sha256, jfix::Sha256Sum(settings.dataPath + f.name)) << f.name;
  EXPECT_EQ(Names(plan.tables), (std::set<std::string>{"VTJOURNL.LOG", "VTRECORD.TBL"}));
  // The journal has to be the first table; other tests also read it through front().
  EXPECT_EQ(plan.tables.front().bytes, JournalText());
  EXPECT_EQ(plan.sessionNames.size(), 2u);
  EXPECT_EQ(plan.stillOpen, 0u);
}

TEST_F(Plan, LeavesOutWhatIsPublishedAndALineStillBeingWritten) {
  RunKinesis(2, 2);
  RunKinesis(2, 2);
  const auto files = OpenedFiles();
  const std::string whole = JournalText();
  // The added text has neither a closing brace nor a newline, like an append caught halfway. The
  // planned journal must end before it.
  testenv::WriteFile(JournalPath(), whole + "{\"entry\":\"open\"");
  // Only the trial data file's name is passed as published, yet the raw-data and decoy files of
  // that session must drop out as well.
  const publish::Plan plan = Planned({files[0][0]});
  EXPECT_EQ(Names(plan.sessions), (std::set<std::string>(files[1].begin(), files[1].end())));
  EXPECT_EQ(plan.tables.front().bytes, whole);
  ASSERT_EQ(plan.sessionNames.size(), 1u);
  EXPECT_NE(plan.sessionNames[0].find(files[1][0]), std::string::npos);
}

TEST_F(Plan, CopiesOnlyTheBytesTheJournalHashedAndNamesAFileThatDiffers) {
  RunKinesis(2, 2);
  const publish::Plan plan = Planned();
  ASSERT_EQ(plan.sessions.size(), 3u);  // trial data, raw-data and decoy files
  // The trailing slash matters, since file names are appended to this path by plain concatenation.
  const std::string to = dir / "copy/";
  std::filesystem::create_directory(to);
  for (const auto& file : plan.sessions) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(publish::CopyVerified(settings.dataPath, file, to).error(), "");
    EXPECT_EQ(testenv::ReadFile(to + file.name), DataFile(file.name));
    const std::string original = DataFile(file.name);
    // One extra space is enough to change the digest, while the plan still carries the one from
    // before the change.
    testenv::WriteFile(settings.dataPath + file.name, original + " ");
    const std::string problem = publish::CopyVerified(settings.dataPath, file, to).error();
    EXPECT_EQ(problem.rfind(file.name + ": differs from the SHA-256", 0), 0u) << problem;
    // The good copy made above had this same name, so a failed copy must also leave no earlier
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(to + file.name));
    testenv::WriteFile(settings.dataPath + file.name, original);
  }
  EXPECT_NE(publish::CopyVerified(dir / "nowhere/", plan.sessions[0], to).error(), "");
  EXPECT_NE(publish::PlanPublication(dir / "nowhere/", {}).error(), "");
  const std::string fresh = dir / "fresh/";
  std::filesystem::create_directory(fresh);
  // An existing directory without a journal gives an empty plan and no error, unlike the missing
  // directory above.
  const pc::TextResult<publish::Plan> none = publish::PlanPublication(fresh, {});
  ASSERT_EQ(none.error(), "");
  EXPECT_TRUE(none->tables.empty() && none->sessions.empty());
}

// The cases fit one rule: the published text must be a prefix of the present journal. Equal texts
// pass, a shorter journal fails, and a longer one with a changed first line fails too.
TEST(JournalContinues, OnlyAJournalThatGrewContinuesWhatWasPublished) {
  EXPECT_TRUE(publish::JournalContinues("", "a\n"));
  EXPECT_TRUE(publish::JournalContinues("a\n", "a\n"));
  EXPECT_TRUE(publish::JournalContinues("a\n", "a\nb\n"));
  EXPECT_FALSE(publish::JournalContinues("a\nb\n", "a\n"));
  EXPECT_FALSE(publish::JournalContinues("a\n", "x\nb\n"));
}

TEST(SiteName, LettersDigitsAndHyphens) {
  for (const char* good : {"lab-a", "A", "site-2027", "x0"}) EXPECT_TRUE(publish::IsSiteName(good)) << good;
  // The last name uses only permitted letters, so its length of 65 alone gets it refused.
  for (const std::string& bad :
       std::vector<std::string>{"", "-lab", "lab a", "lab/a", "../x", "lab_a", "l\u00e4b", std::string(65, 'a')}) {
    EXPECT_FALSE(publish::IsSiteName(bad)) << bad;
  }
}

TEST(DefaultRepository, OnePerDataDirectoryUnderTheDataHome) {
  testenv::TempDir home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  const std::string a = publish::DefaultRepository(home.path() + "/esp/");
  // With or without the final slash it is the same data directory, so both spellings must lead to
  // one repository.
  EXPECT_EQ(a, publish::DefaultRepository(home.path() + "/esp"));
  EXPECT_EQ(a.rfind(home.path() + "/vespran/publication/", 0), 0u) << a;
  EXPECT_NE(a, publish::DefaultRepository(home.path() + "/other/"));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
