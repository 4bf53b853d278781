// SPDX-License-Identifier: GPL-3.0-or-later
// Whole studies end to end: sealed, run headless under --study with its
// refusals, looked at only at their planned counts, decided as worked out
// here, reported and verified.
#include "study/study_flow.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "journal/journal.h"
#include "support/testenv.h"

namespace {

using studytest::Ran;

// P(X >= k) of Binomial(n, p), summed term by term.
double UpperTail(long k, long n, double p) {
  long double sum = 0;
  for (long j = k; j <= n; ++j)
    sum += std::exp(std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) - std::lgamma(n - j + 1.0L) +
                    j * std::log((long double)p) + (n - j) * std::log1p(-(long double)p));
  return static_cast<double>(sum);
}

// BF10 of a Beta(a, b) prior on (lo, 1) by Simpson's rule: lo = p0 for
// the prior truncated to hitting, about 0 for the whole prior.
double BayesFactorAbove(double lo, long k, long n, double p0, double a, double b) {
  const double logB = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
  auto density = [&](double p) { return std::exp((a - 1) * std::log(p) + (b - 1) * std::log1p(-p) - logB); };
  auto ratio = [&](double p) { return std::exp(k * std::log(p / p0) + (n - k) * std::log((1 - p) / (1 - p0))); };
  const int m = 100000;
  const double h = (1 - 1e-12 - lo) / m;
  double top = 0, bottom = 0;
  for (int i = 0; i <= m; ++i) {
    const double p = lo + i * h, w = (i == 0 || i == m) ? 1 : (i % 2 == 1 ? 4 : 2);
    top += w * density(p) * ratio(p);
    bottom += w * density(p);
  }
  return top / bottom;
}

// A card session's decoys as its decoy file gives them: one line per
// card, "set card decoy call matches"; a hit where the decoy is the call.
struct Decoys {
  long n = 0, hits = 0;
};
Decoys CardDecoys(const std::string& text) {
  Decoys d;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string set, card, decoy, call;
    if (!(fields >> set >> card >> decoy >> call)) continue;
    ++d.n;
    d.hits += decoy == call;
  }
  return d;
}

std::string LastEntryDecision(const std::vector<nlohmann::json>& journal) {
  return journal.back().value("decision", std::string());
}

class Studies : public studytest::StudyFlow {
 protected:
  // The study's JSON report, written outside the data directory, holds to the schema.
  void ExpectSchemaValid(const std::string& id) {
    const std::string out = dir_.path() + "-json";
    ASSERT_EQ(Report("--study " + id + " --format json --out " + out + " " + dir_.path()).status, 0);
    EXPECT_EQ(SchemaProblems(out + "/study.json"), "");
    std::filesystem::remove_all(out);
  }
};

TEST_F(Studies, InitWritesTheExampleAndCheckNamesEachFault) {
  const std::string file = dir_ / "new.toml";
  ASSERT_EQ(Study("init " + file).status, 0);
  EXPECT_EQ(Study("init " + file).status, 1);  // never over a file
  EXPECT_EQ(Study("check " + file).status, 0);
  std::string text = testenv::ReadFile(file);
  text.replace(text.find("looks = [10, 20, 30]"), 20, "looks = [10, 30, 20]");
  text.replace(text.find("p1 = 0.25"), 9, "p1 = 0.15");
  text += "[extra]\n";
  testenv::WriteFile(file, text);
  const Ran check = Study("check " + file);
  EXPECT_EQ(check.status, 1);
  for (const char* message :
       {": analysis.looks must rise: 20 follows 30", ": analysis.p1 must lie above chance (0.2) for a hitting study",
        ": unknown table [extra]"}) {
    EXPECT_NE(check.output.find(file + ":"), std::string::npos);
    EXPECT_NE(check.output.find(message), std::string::npos) << check.output;
  }
  EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 3) << check.output;
  EXPECT_EQ(Study("seal " + file + " " + dir_.path()).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "VTJOURNL.LOG"));
  EXPECT_EQ(Study("frobnicate").status, 2);
}

TEST_F(Studies, FixedStudyFromSealToReport) {
  const Ran sealed = Seal("fixed-cards", "rule = \"fixed\"\nlooks = [2]\nmax_sessions = 3\nalpha = 0.05\n");
  ASSERT_EQ(sealed.status, 0) << sealed.output;
  // The seal prints the hash of its journal line, the one the next entry chains to.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sealed.output, m, std::regex("journal line sha256: ([0-9a-f]{64})")));
  const std::vector<nlohmann::json> journal = Journal();
  ASSERT_EQ(journal.back()["entry"], "study");
  EXPECT_EQ(journal.back()["protocol"], testenv::ReadFile(dir_ / "fixed-cards.toml"));
  EXPECT_EQ(Study("seal " + dir_ / "fixed-cards.toml " + dir_.path()).status, 1);  // sealed once only
  // The seal's line is the journal's head, its anchor for --verify --anchor.
  const std::string anchor = m[1];
  EXPECT_EQ(Report("--head " + dir_.path()).output.substr(0, 64), anchor);

  // A study that was never sealed stops the tester at its start.
  const auto before = Files();
  std::string shown;
  keys().Then([] {});
  id_ = "never-sealed";
  EXPECT_EQ(RunTester(device_, id_), 1);
  shown = pc::RowText(1) + "|" + pc::RowText(2);
  EXPECT_NE(shown.find("Study Cannot Be Run-- never-sealed"), std::string::npos) << shown;
  EXPECT_TRUE(Files() == before);
  id_ = "fixed-cards";

  // The refusals: each leaves every file as it was.
  ExpectRefusal(
      device_, [&] { keys().Type("P\r"); }, "This study runs the Clairvoyance Test only.");
  ExpectRefusal(
      device_, [&] { keys().Type("\r").Press(pc::kDown).Press(pc::kDown).Type("\r"); },
      "Subject 002 is not in this study. It takes:", "001");
  ExpectRefusal(
      device_, [&] { keys().Type("\r\r"); }, "This study takes only the subjects it names:", "001");
  ExpectRefusal(
      rnd::SourceChoice{}, [&] { keys().Type("\r"); },
      "This study draws from the device:", "Start vsptest3 with --random=device:");
  std::string trialsRefusal;
  std::map<std::string, std::string> files;
  keys().Then([&] { files = Files(); });
  keys().Type("\r").Press(pc::kDown).Type("\r\r\r\r\r\r2").Press(pc::kF3);
  keys().Then([&] { trialsRefusal = testenv::Row(21); }).Key("\x1b");
  {
    EXPECT_EQ(RunTester(device_, id_), -1);
    EXPECT_EQ(trialsRefusal.substr(2, 35), "This study runs 1 sets per session.");
    EXPECT_TRUE(Files() == files);
  }

  RunSession(25, 9);
  const Ran early = Study("look fixed-cards " + dir_.path());
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.output.find("planned at 2 admitted sessions; it has 1"), std::string::npos) << early.output;
  const Ran status = Study("status fixed-cards " + dir_.path() + " --format json");
  ASSERT_EQ(status.status, 0) << status.output;
  const nlohmann::json progress = nlohmann::json::parse(status.output);
  EXPECT_EQ(progress["admitted"], 1);
  EXPECT_EQ(progress.dump().find("hits"), std::string::npos);  // nothing a look has not made public
  const Ran between = Report("--study fixed-cards " + dir_.path());
  EXPECT_NE(between.output.find("not final"), std::string::npos) << between.output;
  EXPECT_EQ(between.output.find("hits of"), std::string::npos) << between.output;
  EXPECT_NE(Report(dir_.path()).output.find("which is not final"), std::string::npos);
  const nlohmann::json ordinary = nlohmann::json::parse(Report("--format json " + dir_.path()).output);
  EXPECT_EQ(ordinary["sessions"][0]["journal"]["study"], "fixed-cards");

  RunSession(10, 6);  // stopped with Esc at its 11th call
  const Ran look = Study("look fixed-cards " + dir_.path());
  ASSERT_EQ(look.status, 0) << look.output;
  EXPECT_NE(look.output.find("decision: complete"), std::string::npos) << look.output;
  const nlohmann::json entry = Journal().back();
  EXPECT_EQ(entry["entry"], "look");
  EXPECT_EQ(entry["records"], (nlohmann::json{1, 2}));
  EXPECT_EQ(entry["figures"]["n"], 35);
  EXPECT_EQ(entry["figures"]["hits"], 15);
  EXPECT_NEAR(entry["figures"]["p"].get<double>(), UpperTail(15, 35, 0.2), 1e-12);
  EXPECT_EQ(Study("look fixed-cards " + dir_.path()).status, 1);  // never twice

  ExpectRefusal(
      device_, [&] { keys().Type("\r"); }, "This study is complete.");

  const Ran text = Report("--study fixed-cards " + dir_.path());
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_NE(text.output.find("15 hits of 35 cards in 2 sessions"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("9 hits of 25 cards in 1 session "), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Exploratory"), std::string::npos);
  // The study's family of sessions is its protocol's: no filter narrows it.
  const Ran filtered = Report("--study fixed-cards --from 2020-01-01 " + dir_.path());
  EXPECT_EQ(filtered.status, 2);
  EXPECT_NE(filtered.output.find("--study reports the sessions its protocol admits"), std::string::npos);
  const std::string out = dir_.path() + "-out";  // the report never writes into the data directory
  ASSERT_EQ(Report("--study fixed-cards --format json --out " + out + " " + dir_.path()).status, 0);
  EXPECT_EQ(SchemaProblems(out + "/study.json"), "");
  const nlohmann::json doc = nlohmann::json::parse(testenv::ReadFile(out + "/study.json"));
  EXPECT_TRUE(doc["protocol"]["matches"].get<bool>());
  EXPECT_EQ(doc["primary"]["decision"], "complete");
  // Beside each analysis its decoys, the same rule's statistic on them:
  // both sessions' in the primary, the first's alone without the one stopped early.
  const Decoys first = CardDecoys(testenv::ReadFile(dir_ / "CD000001.001")),
               second = CardDecoys(testenv::ReadFile(dir_ / "CD000002.001"));
  EXPECT_EQ(first.n, 25);
  EXPECT_EQ(second.n, 10);
  const nlohmann::json& decoy = doc["primary"]["decoy"]["figures"];
  EXPECT_EQ(decoy["sessions"], 2);
  EXPECT_EQ(decoy["n"], first.n + second.n);
  EXPECT_EQ(decoy["hits"], first.hits + second.hits);
  EXPECT_NEAR(decoy["p"].get<double>(), UpperTail(first.hits + second.hits, 35, 0.2), 1e-12);
  const nlohmann::json& kept = doc["sensitivity"]["decoy"]["figures"];
  EXPECT_EQ(kept["n"], first.n);
  EXPECT_NEAR(kept["p"].get<double>(), UpperTail(first.hits, 25, 0.2), 1e-12);
  EXPECT_NE(text.output.find("decoys: " + std::to_string(first.hits + second.hits) + " hits of 35 cards in 2 sessions"),
            std::string::npos)
      << text.output;
  ASSERT_EQ(Report("--study fixed-cards --format csv --out " + out + " " + dir_.path()).status, 0);
  const std::string csv = testenv::ReadFile(out + "/study.csv");
  EXPECT_NE(csv.find(",n,hits,decoy_n,decoy_hits\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("fixed-cards,2,CL000002.001,001,"), std::string::npos);
  EXPECT_NE(csv.find(",10," + std::to_string(second.hits) + "\r\n"), std::string::npos) << csv;
  ASSERT_EQ(Report("--study fixed-cards --format html --out " + out + " " + dir_.path()).status, 0);
  const std::string html = testenv::ReadFile(out + "/study.html");
  EXPECT_NE(html.find("Primary analysis"), std::string::npos);
  EXPECT_NE(html.find("<br>decoys: " + std::to_string(first.hits + second.hits) + " hits of 35 cards"),
            std::string::npos);
  std::filesystem::remove_all(out);

  // The protocol edited after sealing is found.
  EXPECT_EQ(Report("--verify " + dir_.path()).status, 0);
  EXPECT_EQ(Report("--verify --anchor " + anchor + " " + dir_.path()).status, 0);
  testenv::WriteFile(dir_ / "fixed-cards.toml", testenv::ReadFile(dir_ / "fixed-cards.toml") + "# later\n");
  const Ran verify = Report("--verify " + dir_.path());
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.output.find("was changed after sealing"), std::string::npos) << verify.output;
}

// A study sealed at three sites that publish together, the protocol naming
// two: the report of their publication pools the named sites' last looks
// and lists the third as exploratory. Each site here holds a copy of one
// data directory, so the pooled counts are twice its own.
TEST_F(Studies, AStudyAtSeveralSitesPoolsTheNamedSitesOnly) {
  ASSERT_EQ(Seal("sites-cards", "rule = \"fixed\"\nlooks = [1]\nmax_sessions = 1\nalpha = 0.05\n", "",
                 "sites = [\"lab-a\", \"lab-b\"]\n")
                .status,
            0);
  RunSession(25, 9);
  ASSERT_EQ(Study("look sites-cards " + dir_.path()).status, 0);
  const std::string repo = dir_ / "publication";
  for (const char* site : {"lab-a", "lab-b", "lab-c"}) {
    const std::filesystem::path data = std::filesystem::path(repo) / "sites" / site / "data";
    std::filesystem::create_directories(data);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), data / e.path().filename());
  }
  const Ran json = Report("--study sites-cards --format json " + repo);
  ASSERT_EQ(json.status, 0) << json.output;
  const nlohmann::json doc = nlohmann::json::parse(json.output);
  EXPECT_EQ(doc["pooledSites"], (nlohmann::json{"lab-a", "lab-b"}));
  EXPECT_EQ(doc["sites"][2]["pooled"], false);
  EXPECT_EQ(doc["sites"][2]["why"], "not among the protocol's sites");
  const nlohmann::json& figures = doc["pooled"]["figures"];
  EXPECT_EQ(figures["n"], 50);
  EXPECT_EQ(figures["hits"], 18);
  EXPECT_NEAR(figures["p"].get<double>(), UpperTail(18, 50, 0.2), 1e-12);
  EXPECT_EQ(doc["pooled"]["decision"], "complete");
  const Ran text = Report("--study sites-cards " + repo);
  EXPECT_NE(text.output.find("Pooled across the protocol's sites (lab-a, lab-b)"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("== Site lab-c (exploratory: not among the protocol's sites)"), std::string::npos);
  const Ran csv = Report("--study sites-cards --format csv " + repo);
  EXPECT_EQ(csv.output.rfind("site,pooled,study,", 0), 0u) << csv.output;
  EXPECT_NE(csv.output.find("\nlab-c,no,sites-cards,"), std::string::npos) << csv.output;

  // A site's folder that cannot be made under --out is told, not only
  // given as the status.
  const std::string out = dir_.path() + "/study-out";
  std::filesystem::create_directories(out);
  std::ofstream(out + "/sites") << "a file where the sites' folder goes";
  const Ran html = Report("--study sites-cards --format html --out " + out + " " + repo);
  EXPECT_EQ(html.status, 1);
  EXPECT_NE(html.output.find("vspreport: "), std::string::npos) << html.output;
}

TEST_F(Studies, SprtStudyStopsForTheEffectAtItsSecondLook) {
  ASSERT_EQ(
      Seal("sprt-cards", "rule = \"sprt\"\nlooks = [1, 2]\nmax_sessions = 4\nalpha = 0.05\nbeta = 0.2\np1 = 0.3\n",
           "\"stopped\"")
          .status,
      0);
  const double logA = std::log(0.8 / 0.05), logB = std::log(0.2 / 0.95);
  auto llr = [](double k, double n) { return k * std::log(0.3 / 0.2) + (n - k) * std::log(0.7 / 0.8); };
  RunSession(25, 7);
  ASSERT_EQ(Study("look sprt-cards " + dir_.path()).status, 0);
  ASSERT_GT(llr(7, 25), logB);
  ASSERT_LT(llr(7, 25), logA);
  EXPECT_EQ(LastEntryDecision(Journal()), "continue");
  EXPECT_NEAR(Journal().back()["figures"]["logLikelihoodRatio"].get<double>(), llr(7, 25), 1e-9);

  RunSession(5, 5);  // stopped: excluded by the protocol
  const Ran early = Study("look sprt-cards " + dir_.path());
  EXPECT_EQ(early.status, 1) << early.output;
  RunSession(25, 25);
  const Ran look = Study("look sprt-cards " + dir_.path());
  ASSERT_EQ(look.status, 0) << look.output;
  ASSERT_GE(llr(32, 50), logA);
  EXPECT_EQ(LastEntryDecision(Journal()), "stop-effect");
  EXPECT_EQ(Journal().back()["records"], (nlohmann::json{1, 3}));

  ExpectRefusal(
      device_, [&] { keys().Type("\r"); }, "This study was stopped at look 2 (stop-effect).");
  const Ran text = Report("--study sprt-cards " + dir_.path());
  EXPECT_NE(text.output.find("(001): excluded, ended stopped (Esc in set 1)"), std::string::npos) << text.output;
  ExpectSchemaValid("sprt-cards");
  EXPECT_EQ(Report("--verify " + dir_.path()).status, 0);
}

TEST_F(Studies, SequentialBayesStudyDecidesAsIntegrationSays) {
  ASSERT_EQ(Seal("bayes-cards",
                 "rule = \"sequential-bayes\"\nlooks = [1, 2]\nmax_sessions = 2\n"
                 "priors = [\"uniform-hitting\", \"replication\"]\nreplication = \"40/100\"\n"
                 "bf_upper = 10\n"
                 "bf_lower = 0.1\n")
                .status,
            0);
  auto decision = [](long k, long n, bool last) {
    // Beta(1 + 40, 1 + 60) over the whole range for the replication prior.
    const double u = BayesFactorAbove(0.2, k, n, 0.2, 1, 1), s = BayesFactorAbove(1e-12, k, n, 0.2, 41, 61);
    if (u >= 10 && s >= 10) return "stop-effect";
    if (u <= 0.1 && s <= 0.1) return "stop-chance";
    return last ? "complete" : "continue";
  };
  RunSession(25, 5);
  ASSERT_EQ(Study("look bayes-cards " + dir_.path()).status, 0);
  EXPECT_EQ(LastEntryDecision(Journal()), decision(5, 25, false));
  EXPECT_NEAR(Journal().back()["figures"]["bayesFactors"]["uniform-hitting"].get<double>() /
                  BayesFactorAbove(0.2, 5, 25, 0.2, 1, 1),
              1, 1e-6);
  RunSession(25, 0);
  ASSERT_EQ(Study("look bayes-cards " + dir_.path()).status, 0);
  EXPECT_EQ(LastEntryDecision(Journal()), decision(5, 50, true));
  EXPECT_EQ(LastEntryDecision(Journal()), "stop-chance");
  ExpectSchemaValid("bayes-cards");
}

TEST_F(Studies, PsychokinesisStudyTakesOnlyItsFlipsPerTrial) {
  auto protocol = [&](int flips) {
    return "[study]\nid = \"pk-" + std::to_string(flips) +
           "\"\ntitle = \"PK\"\nhypothesis = \"HIGH.\"\n"
           "[design]\ntest = \"KN\"\ndirection = \"two-sided\"\nsubjects = \"any\"\nsource = \"device:" +
           device_.devicePath + "\"\ntrials_per_session = 2\nflips_per_trial = " + std::to_string(flips) +
           "\n[analysis]\nrule = \"fixed\"\nlooks = [1]\nmax_sessions = 1\nalpha = 0.01\n";
  };
  for (int flips : {101, 501}) {
    testenv::WriteFile(dir_ / "pk.toml", protocol(flips));
    ASSERT_EQ(Study("seal " + dir_ / "pk.toml " + dir_.path()).status, 0);
  }
  id_ = "pk-101";
  ExpectRefusal(
      device_, [&] { keys().Type("PP\r"); }, "This study takes 101 flips per trial, the setup 501.",
      "Change it in Setup Program Parmeters first.");
  // The setup's 501: a session of two trials, offered by the form.
  id_ = "pk-501";
  keys().Type("PP\r").Press(pc::kDown).Type("\r").Press(pc::kF3).Type("\r");
  keys().Wait(3000).Key(" ").Wait(3000).Key(" ").Type("ok\r");
  EXPECT_EQ(RunTester(device_, id_), -1);
  const nlohmann::json opening = Journal()[Journal().size() - 2];
  EXPECT_EQ(opening["entry"], "open");
  EXPECT_EQ(opening["test"], "KN");
  EXPECT_EQ(opening["planned"], 2);
  EXPECT_EQ(opening["study"], "pk-501");
  EXPECT_EQ(Journal().back()["done"], 2);
  const Ran look = Study("look pk-501 " + dir_.path());
  ASSERT_EQ(look.status, 0) << look.output;
  EXPECT_NE(look.output.find("of 1002 flips"), std::string::npos) << look.output;
}

// Appends an entry as a tool other than vspstudy could, in the chain.
void AppendByHand(const std::string& dataPath, journal::Json entry) {
  pc::FileLock lock;
  ASSERT_EQ(journal::LockDataDirectory(dataPath, lock), pc::kNoError);
  ASSERT_EQ(journal::AppendEntryLocked(dataPath, std::move(entry)).error(), pc::kNoError);
}

TEST_F(Studies, VerifyFindsStudyEntriesAgainstTheirSealAndPlan) {
  ASSERT_EQ(Seal("checked", "rule = \"fixed\"\nlooks = [2]\nmax_sessions = 2\nalpha = 0.05\n").status, 0);
  RunSession(25, 5);
  ASSERT_EQ(Report("--verify " + dir_.path()).status, 0);
  const std::string data = dir_.path() + "/";
  AppendByHand(data, {{"entry", "look"},
                      {"study", "checked"},
                      {"look", 1},
                      {"planned", 2},
                      {"records", {1}},
                      {"decision", "complete"},
                      {"figures", journal::Json::object()}});
  AppendByHand(data, {{"entry", "open"},
                      {"session", 9},
                      {"record", 9},
                      {"test", "CL"},
                      {"subjectCode", "001"},
                      {"subjectName", "ANN"},
                      {"trialFile", "CL000009.001"},
                      {"rawFile", nullptr},
                      {"planned", 1},
                      {"flipsPerTrial", nullptr},
                      {"source", "system"},
                      {"study", "ghost"},
                      {"protocolSha256", std::string(64, '0')}});
  Ran verify = Report("--verify " + dir_.path());
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.output.find("look of study checked was taken before its planned count"), std::string::npos)
      << verify.output;
  EXPECT_NE(verify.output.find("CL000009.001: DAMAGED: carries study id ghost, which was not sealed"),
            std::string::npos)
      << verify.output;
  EXPECT_EQ(verify.output.find("no longer matches"), std::string::npos);

  // The sealed text edited in the journal itself: its hash, and the chain.
  std::string log = testenv::ReadFile(dir_ / "VTJOURNL.LOG");
  const std::size_t title = log.find("title = \\\"Flow\\\"");
  ASSERT_NE(title, std::string::npos);
  log.replace(title, 14, "title = \\\"Flaw");
  testenv::WriteFile(dir_ / "VTJOURNL.LOG", log);
  verify = Report("--verify " + dir_.path());
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.output.find("its protocol text no longer matches the hash it was sealed with"), std::string::npos)
      << verify.output;
  EXPECT_NE(verify.output.find("does not follow the line before it"), std::string::npos) << verify.output;
  const Ran edited = Report("--study checked " + dir_.path());
  EXPECT_NE(edited.output.find("ITS TEXT NO LONGER MATCHES"), std::string::npos) << edited.output;
}

}  // namespace

namespace {

// Another station runs the study's last session while this one is in the
// subject form: the session is refused under the lock, and nothing of it
// is recorded.
TEST_F(Studies, TheLastPlaceIsTakenOnceWhenTwoStationsRace) {
  ASSERT_EQ(Seal("race", "rule = \"fixed\"\nlooks = [1]\nmax_sessions = 1\nalpha = 0.05\n").status, 0);
  const std::string data = dir_.path() + "/";
  std::string records, counters, message;
  keys().Type("\r").Press(pc::kDown).Type("\r").Press(pc::kF3);
  keys().Then([&] {
    records = testenv::ReadFile(dir_ / "VTRECORD.TBL");
    counters = testenv::ReadFile(dir_ / "SESSION.TBL");
    AppendByHand(data, {{"entry", "open"},
                        {"session", 7},
                        {"record", 7},
                        {"test", "CL"},
                        {"subjectCode", "001"},
                        {"subjectName", "ANN"},
                        {"trialFile", "CL000007.001"},
                        {"rawFile", nullptr},
                        {"planned", 1},
                        {"flipsPerTrial", nullptr},
                        {"source", "device:" + device_.devicePath},
                        {"study", "race"},
                        {"protocolSha256", Journal()[Journal().size() - 1]["protocolSha256"]}});
  });
  keys().Type("\r").Then([&] { message = testenv::Row(21); }).Key(" ");
  EXPECT_EQ(RunTester(device_, id_), -1);
  EXPECT_EQ(message.substr(2, 47), "This study has all the sessions its plan takes.");
  EXPECT_EQ(testenv::ReadFile(dir_ / "VTRECORD.TBL"), records);
  EXPECT_EQ(testenv::ReadFile(dir_ / "SESSION.TBL"), counters);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CL000001.001"));
  EXPECT_EQ(Journal().back()["trialFile"], "CL000007.001");  // nothing journalled after the other station's entry
}

}  // namespace
