// SPDX-License-Identifier: GPL-3.0-or-later
// A sealed study's state from journal lines written here: each session's
// role and why, the looks due, and what the tester refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "study/study.h"

namespace {

const std::string kProtocol =
    "[study]\nid = \"s\"\ntitle = \"T\"\nhypothesis = \"H\"\n"
    "[design]\ntest = \"KN\"\ndirection = \"hitting\"\nsubjects = [\"001\"]\nsource = \"system\"\n"
    "trials_per_session = 10\nflips_per_trial = 101\n"
    "[analysis]\nrule = \"sprt\"\nlooks = [2, 3]\nmax_sessions = 4\nalpha = 0.05\nbeta = 0.2\np1 = 0.52\n"
    "[exclusions]\nended = [\"source-failure\"]\n";

class Lines {
 public:
  void Seal() { Add({{"entry", "study"}, {"study", "s"}, {"protocolSha256", "h"}, {"protocol", kProtocol}}); }
  // A session of record r; ended "" leaves it running.
  void Session(int r, const std::string& ended, const std::string& test = "KN", const std::string& study = "s") {
    const std::string file = "KN00000" + std::to_string(r) + ".001";
    Add({{"entry", "open"},
         {"session", r},
         {"record", r},
         {"test", test},
         {"subjectCode", "001"},
         {"subjectName", "A"},
         {"trialFile", file},
         {"rawFile", nullptr},
         {"planned", 10},
         {"flipsPerTrial", 101},
         {"source", "system"},
         {"time", "t"},
         {"study", study},
         {"protocolSha256", "h"}});
    if (ended.empty()) return;
    Add({{"entry", "close"},
         {"session", r},
         {"record", r},
         {"trialFile", file},
         {"done", 10},
         {"hits", 5},
         {"ended", ended},
         {"detail", ""},
         {"trialSha256", "x"},
         {"rawSha256", nullptr},
         {"time", "t"}});
  }
  void Look(int number, const std::string& decision) {
    Add({{"entry", "look"},
         {"study", "s"},
         {"look", number},
         {"planned", 2},
         {"records", {1, 2}},
         {"decision", decision},
         {"figures", nlohmann::json::object()},
         {"time", "t"}});
  }
  study::State State() const {
    pc::TextResult<study::State> state = study::StateOf(lines_, "s");
    EXPECT_TRUE(state) << state.error();
    return state ? std::move(*state) : study::State{};
  }
  const std::vector<journal::Line>& lines() const { return lines_; }

 private:
  // Every entry starts with its "prev"; the state does not check the chain.
  void Add(const nlohmann::json& j) {
    nlohmann::json entry = {{"prev", std::string(64, '0')}};
    entry.update(j);
    lines_.push_back({entry.dump(), false});
  }
  std::vector<journal::Line> lines_;
};

std::vector<study::Role> Roles(const study::State& s) {
  std::vector<study::Role> roles;
  for (const auto& ss : s.sessions) roles.push_back(ss.role);
  return roles;
}

using study::Role;

TEST(StudyState, SessionsGetTheirRolesInJournalOrder) {
  Lines l;
  l.Session(1, "completed");  // before the seal
  l.Seal();
  l.Session(2, "completed");
  l.Session(3, "source-failure");
  l.Session(4, "completed", "PC");
  l.Session(5, "stopped");
  l.Session(6, "");
  const study::State s = l.State();
  EXPECT_EQ(Roles(s), (std::vector<Role>{Role::kOutside, Role::kAdmitted, Role::kExcluded, Role::kOutside,
                                         Role::kAdmitted, Role::kRunning}));
  EXPECT_EQ(s.sessions[0].why, "opened before the study was sealed");
  EXPECT_EQ(s.sessions[2].why, "ended source-failure");
  EXPECT_EQ(s.sessions[3].why, "is a PC session, the study runs KN");
  EXPECT_TRUE(s.LookDue());
  EXPECT_EQ(*s.NextLook(), 2);
  ASSERT_EQ(s.NextLookSessions().size(), 2u);
  EXPECT_EQ(s.NextLookSessions()[1]->session.opening.record, 5);
  // Admitted 2, excluded 1, running 1: max_sessions (4) is reached.
  EXPECT_TRUE(s.Full());
  EXPECT_EQ(study::RefuseSession(s, "KN", "system", 101).first, "This study has all the sessions its plan takes.");
}

TEST(StudyState, LooksStopTheStudyAndLaterSessionsAreOutside) {
  Lines l;
  l.Seal();
  l.Session(1, "completed");
  l.Session(2, "completed");
  l.Look(1, "stop-chance");
  l.Session(3, "completed");
  const study::State s = l.State();
  EXPECT_EQ(s.standing, study::Standing::kStopped);
  EXPECT_EQ(Roles(s), (std::vector<Role>{Role::kAdmitted, Role::kAdmitted, Role::kOutside}));
  EXPECT_EQ(s.sessions[2].why, "opened after the study was stopped");
  EXPECT_FALSE(s.NextLook());
  EXPECT_FALSE(s.LookDue());
  EXPECT_EQ(study::RefuseSession(s, "KN", "system", 101).first, "This study was stopped at look 1 (stop-chance).");
}

TEST(StudyState, TheTesterRefusesWhatTheProtocolDoesNotPlan) {
  Lines l;
  l.Seal();
  l.Session(1, "completed");
  const study::State s = l.State();
  struct Case {
    std::string test, source;
    int flips;
    std::string first;
  } cases[] = {
      {"CL", "system", 101, "This study runs the Psychokinesis Test only."},
      {"KN", "classic", 101, "This study draws from the system source, not classic."},
      {"KN", "system", 501, "This study takes 101 flips per trial, the setup 501."},
      {"KN", "system", 101, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(study::RefuseSession(s, c.test, c.source, c.flips).first, c.first) << c.test;
  Lines done = l;
  done.Session(2, "completed");
  done.Look(1, "continue");
  done.Session(3, "completed");
  done.Look(2, "complete");
  EXPECT_EQ(study::RefuseSession(done.State(), "KN", "system", 101).first, "This study is complete.");
}

TEST(StudyState, TheLastLookIsDueWhenMaxSessionsAreRunShortOfItsCount) {
  Lines l;
  l.Seal();
  l.Session(1, "completed");
  l.Session(2, "completed");
  l.Look(1, "continue");
  l.Session(3, "source-failure");
  EXPECT_FALSE(l.State().LookDue());  // 2 admitted of 3, one more session allowed
  l.Session(4, "");
  EXPECT_FALSE(l.State().LookDue());  // max_sessions started, one still running
  Lines closed = l;
  closed.Session(5, "completed");  // beyond max_sessions
  const study::State running = closed.State();
  EXPECT_EQ(running.sessions.back().role, study::Role::kOutside);
  EXPECT_EQ(running.sessions.back().why, "beyond max_sessions (4)");
  Lines ended;
  ended.Seal();
  ended.Session(1, "completed");
  ended.Session(2, "completed");
  ended.Look(1, "continue");
  ended.Session(3, "source-failure");
  ended.Session(4, "source-failure");
  const study::State s = ended.State();
  EXPECT_TRUE(s.LastLookNext());
  EXPECT_TRUE(s.LookDue());
  EXPECT_EQ(s.NextLookSessions().size(), 2u);
}

TEST(StudyState, AStudyNeverSealedIsNoState) {
  Lines l;
  l.Session(1, "completed");
  const pc::TextResult<study::State> s = study::StateOf(l.lines(), "s");
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error(), "no study 's' is sealed in the journal");
}

}  // namespace
