// SPDX-License-Identifier: GPL-3.0-or-later
// Reading protocols: the example is sound and is the documented one; each
// broken protocol of the table gets its one message, at its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/study.h"
#include "support/testenv.h"

namespace {

// A sound SPRT protocol, one key a line, that the cases below break.
const std::string kSound =
    "[study]\n"                        // 1
    "id = \"pk-2027\"\n"               // 2
    "title = \"A title\"\n"            // 3
    "hypothesis = \"More hits.\"\n"    // 4
    "[design]\n"                       // 5
    "test = \"CL\"\n"                  // 6
    "direction = \"hitting\"\n"        // 7
    "subjects = [\"001\", \"abc\"]\n"  // 8
    "source = \"system\"\n"            // 9
    "trials_per_session = 4\n"         // 10
    "[analysis]\n"                     // 11
    "rule = \"sprt\"\n"                // 12
    "looks = [10, 20]\n"               // 13
    "max_sessions = 25\n"              // 14
    "alpha = 0.05\n"                   // 15
    "beta = 0.2\n"                     // 16
    "p1 = 0.25\n"                      // 17
    "[exclusions]\n"                   // 18
    "ended = [\"source-failure\"]\n";  // 19

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const std::string kBayes = Replace(
    Replace(Replace(Replace(kSound, "\"sprt\"", "\"sequential-bayes\""), "alpha = 0.05\n", ""), "beta = 0.2\n", ""),
    "p1 = 0.25\n",
    "priors = [\"uniform-hitting\", \"replication\"]\nreplication = \"120/500\"\n"
    "bf_upper = 10\nbf_lower = 0.1\n");

TEST(Protocol, SoundOneReadsAsWritten) {
  study::Protocol p;
  ASSERT_TRUE(study::ReadProtocol(kSound, p).empty());
  EXPECT_EQ(p.id, "pk-2027");
  EXPECT_EQ(p.test, "CL");
  EXPECT_EQ(p.subjects, (std::vector<std::string>{"001", "ABC"}));
  EXPECT_EQ(p.rule, study::Rule::kSprt);
  EXPECT_EQ(p.looks, (std::vector<std::int32_t>{10, 20}));
  EXPECT_EQ(p.maxSessions, 25);
  EXPECT_DOUBLE_EQ(p.p1, 0.25);
  EXPECT_DOUBLE_EQ(p.Chance(), 0.2);
  EXPECT_EQ(p.excludedEndings, std::vector<std::string>{"source-failure"});
  EXPECT_TRUE(p.sites.empty());
  study::Protocol named;
  ASSERT_TRUE(study::ReadProtocol(Replace(kSound, "= 4\n", "= 4\nsites = [\"lab-a\", \"B2\"]\n"), named).empty());
  EXPECT_EQ(named.sites, (std::vector<std::string>{"lab-a", "B2"}));
  study::Protocol b;
  ASSERT_TRUE(study::ReadProtocol(kBayes, b).empty()) << study::ReadProtocol(kBayes, b)[0].text;
  EXPECT_EQ(b.replicationHits, 120);
  EXPECT_EQ(b.replicationTrials, 500);
}

TEST(Protocol, ExampleIsSoundAndIsTheDocumentedOne) {
  study::Protocol p;
  const std::vector<study::Fault> faults = study::ReadProtocol(study::ExampleProtocol(), p);
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults[0].text);
  EXPECT_EQ(testenv::ReadFile(std::string(VESP_SOURCE_DIR) + "/doc/study-example.toml"),
            std::string(study::ExampleProtocol()));
}

TEST(Protocol, EachFaultGetsItsMessageAtItsLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {Replace(kSound, "[design]\n", "note = 1\n[design]\n"), 5, "unknown key 'note' in [study]"},
      {kSound + "[extra]\n", 20, "unknown table [extra]"},
      {Replace(kSound, "\"pk-2027\"", "\"pk 2027\""), 2, "study.id 'pk 2027' must be letters, digits and hyphens"},
      {Replace(kSound, "\"CL\"", "\"BL\""), 6, "design.test 'BL' must be CL, PC, TL or KN"},
      {Replace(kSound, "\"hitting\"", "\"up\""), 7, "design.direction 'up' must be hitting, missing or two-sided"},
      {Replace(kSound, "\"abc\"", "\"abcd\""), 8, "design.subjects: a subject file code is one to three"},
      {Replace(kSound, "\"abc\"", "\"001\""), 8, "design.subjects names 001 twice"},
      {Replace(kSound, "\"system\"", "\"dice\""), 9, "design.source 'dice' must be classic, system or device:PATH"},
      {Replace(kSound, "= 4\n", "= 4\nsites = [\"lab a\"]\n"), 11, "design.sites: a site name is letters, digits and"},
      {Replace(kSound, "= 4\n", "= 4\nsites = [\"x\", \"x\"]\n"), 11, "design.sites names x twice"},
      {Replace(kSound, "= 4\n", "= 4\nsites = []\n"), 11, "design.sites must be a list of site names"},
      {Replace(kSound, "= 4", "= 0"), 10, "design.trials_per_session must lie between 1 and 1000"},
      {Replace(kSound, "= 4", "= \"4\""), 10, "design.trials_per_session must be a whole number"},
      {Replace(kSound, "= 4\n", "= 4\nflips_per_trial = 501\n"), 11, "design.flips_per_trial is for psychokinesis"},
      {Replace(kSound, "[10, 20]", "[20, 10]"), 13, "analysis.looks must rise: 10 follows 20"},
      {Replace(kSound, "[10, 20]", "[10, 10]"), 13, "analysis.looks must rise: 10 follows 10"},
      {Replace(kSound, "= 25", "= 15"), 14, "analysis.max_sessions (15) is below the last look (20)"},
      {Replace(kSound, "0.25", "0.2"), 17, "analysis.p1 must lie above chance (0.2) for a hitting study"},
      {Replace(kSound, "0.25", "0.15"), 17, "analysis.p1 must lie above chance (0.2) for a hitting study"},
      {Replace(Replace(kSound, "\"hitting\"", "\"missing\""), "0.25", "0.3"), 17,
       "analysis.p1 must lie below chance (0.2) for a missing study"},
      {Replace(kSound, "\"hitting\"", "\"two-sided\""), 7, "the sprt rule tests one side"},
      {Replace(kSound, "alpha = 0.05", "alpha = 1.5"), 15, "analysis.alpha must lie between 0 and 1"},
      {Replace(kSound, "beta = 0.2\n", ""), 11, "analysis.beta is missing"},
      {Replace(kSound, "p1 = 0.25\n", "p1 = 0.25\nbf_upper = 3\n"), 18,
       "analysis.bf_upper is for the sequential-bayes"},
      {Replace(Replace(Replace(kSound, "\"sprt\"", "\"fixed\""), "[10, 20]", "[10]"), "p1 = 0.25\n", ""), 16,
       "analysis.beta is for the sprt rule only"},
      {Replace(Replace(Replace(kSound, "\"sprt\"", "\"fixed\""), "beta = 0.2\n", ""), "p1 = 0.25\n", ""), 13,
       "analysis.looks: the fixed rule has one look"},
      {Replace(kSound, "\"sprt\"", "\"bayes\""), 12, "analysis.rule 'bayes' must be fixed, sprt or sequential-bayes"},
      {Replace(kBayes, "bf_lower = 0.1", "bf_lower = 20"), 18, "analysis.bf_lower must lie below bf_upper"},
      {Replace(kBayes, "bf_lower = 0.1", "bf_lower = 1"), 18, "analysis.bf_lower must lie between 0 and 1"},
      {Replace(kBayes, "bf_upper = 10", "bf_upper = 1"), 17, "analysis.bf_upper must lie above 1"},
      {Replace(Replace(kBayes, "bf_upper = 10", "bf_upper = 1.5"), "bf_lower = 0.1", "bf_lower = 0.9"), -1, ""},
      {Replace(kBayes, "\"uniform-hitting\"", "\"uniform-missing\""), 15,
       "analysis.priors: uniform-missing does not fit a hitting study"},
      {Replace(kBayes, "\"uniform-hitting\"", "\"flat\""), 15, "analysis.priors: 'flat' is not a prior"},
      {Replace(kBayes, "\"120/500\"", "\"600/500\""), 16, "analysis.replication '600/500' must be hits/trials"},
      {Replace(kBayes, "\"uniform-hitting\", \"replication\"", "\"uniform-hitting\""), 16,
       "analysis.replication is for the replication prior"},
      {Replace(kSound, "\"source-failure\"", "\"crashed\""), 19, "exclusions.ended: 'crashed' is not an ending"},
      {Replace(Replace(kSound, "test = \"CL\"", "test = \"KN\""), "0.25", "0.6"), 5,
       "design.flips_per_trial is missing"},
      {Replace(kSound, "[study]", "[study"), 1, "not TOML"},
      {kSound + "# " + std::string(64 * 1024, 'x') + "\n", 0, "the protocol is larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    study::Protocol p;
    const std::vector<study::Fault> faults = study::ReadProtocol(c.text, p);
    if (c.line < 0) {
      EXPECT_TRUE(faults.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << c.message << "\n"
                                 << (faults.empty() ? "" : faults[0].text + " / " + faults.back().text);
    EXPECT_EQ(faults[0].line, c.line) << c.message;
    EXPECT_EQ(faults[0].text.substr(0, c.message.size()), c.message);
  }
}

TEST(Protocol, SeveralFaultsEachGetTheirMessage) {
  study::Protocol p;
  std::string text = Replace(Replace(kSound, "title", "titel"), "[10, 20]", "[3, 2]");
  const std::vector<study::Fault> faults = study::ReadProtocol(text, p);
  std::vector<std::string> lines;
  for (const study::Fault& f : faults) lines.push_back(study::FaultLine("p.toml", f));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"p.toml:1: study.title is missing", "p.toml:3: unknown key 'titel' in [study]",
                                      "p.toml:13: analysis.looks must rise: 2 follows 3"}));
}

}  // namespace
