// SPDX-License-Identifier: GPL-3.0-or-later
// A data directory written by the tester itself in a headless run (a
// Clairvoyance session with a set cut short, a psychokinesis session and a
// baseline run), reported in every format and read back: the CSV parsed,
// the JSON checked against its schema, the numbers against the data files
// as this test reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "baseline/baseline.h"
#include "cards/cards.h"
#include "platform/keyboard.h"
#include "psychokinesis/psychokinesis.h"
#include "report_files.h"
#include "session/session_fixture.h"
#include "subjects/subjects.h"

using baseline::VerifyGenerator;
using cards::CardTest;
using datafiles::SetupLayout;
using datafiles::SetupValues;
using datafiles::TestKind;
using datafiles::WriteSetupFile;
using psychokinesis::PsychokinesisTest;
using subjects::SelectSubject;

namespace {

using nlohmann::json;
using reporttest::Report;

std::vector<std::vector<long long>> TrialLines(const std::string& text) {
  std::vector<std::vector<long long>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<long long> f(1);
    long long v = 0;
    while (fields >> v) f.push_back(v);
    if (f.size() == 7) lines.push_back(f);
  }
  return lines;
}

class TesterData : public fixture::Session {
 protected:
  void SetUp() override {
    fixture::Session::SetUp();
    // The program directory names its data directory as DOS did.
    SetupValues setup;
    setup.dataPath = "DATA\\";
    ASSERT_EQ(WriteSetupFile(dir / "VSPSETUP.TBL", setup, SetupLayout::kPrintZones), pc::kNoError);
    RecordTheSessions();
  }

  // Clairvoyance of three sets: the first full, the second stopped with
  // Esc after its tenth card, the third stopped at its first call.
  void Clairvoyance() {
    h.keys.Key("\r").Type("ANNA TESTER").Press(pc::kF3).Key("\r");
    for (int c = 1; c <= 25; ++c) h.keys.Key("\r").Key(" ");
    h.keys.Type("first").Key("\r");
    h.keys.Key("x");
    for (int c = 1; c <= 10; ++c) h.keys.Key("\r").Key(c == 10 ? "\x1b" : " ");
    h.keys.Type("second").Key("\r");
    h.keys.Key("x").Key("\t");
    h.keys.Type("third, \"done\"").Key("\r");
    CardTest(settings, session, TestKind::kClairvoyance);
  }

  void Psychokinesis() {
    session.trialCount = 4;
    h.keys.Key("\r").Type("BEN").Press(pc::kF3).Key("\r");
    for (int t = 1; t <= 4; ++t) h.keys.Wait(3000).Key(" ");
    h.keys.Type("pk done").Key("\r");
    ASSERT_TRUE(SelectSubject(settings, TestKind::kPsychokinesis, session));
    PsychokinesisTest(settings, session, true);
  }

  void Baseline() {
    h.keys.Press(pc::kDown).Key("\r").Key(" ");
    VerifyGenerator(settings, session);
  }

  void RecordTheSessions() {
    Clairvoyance();
    Psychokinesis();
    Baseline();
    ASSERT_TRUE(h.keys.ScriptDone());
  }

  std::string Scratch(const std::string& name) {
    std::string path = dir / name;
    std::filesystem::create_directories(path);
    return path;
  }
};

TEST_F(TesterData, JsonHoldsTheFilesNumbersAndMeetsItsSchema) {
  const auto before = reporttest::Snapshot(data);
  const auto run = Report({"--format", "json", "--trials", "--raw", dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(reporttest::Snapshot(data), before);
  const json doc = json::parse(run.out);
  ASSERT_EQ(doc["sessions"].size(), 3u);

  const json& cl = doc["sessions"][0];
  EXPECT_EQ(cl["file"], "CL000042.001");
  EXPECT_EQ(cl["subject"], "ANNA TESTER");
  EXPECT_EQ(cl["code"], "001");
  EXPECT_EQ(cl["date"], "1990-05-03");
  EXPECT_EQ(cl["planned"], 3);
  EXPECT_EQ(cl["done"], 3);
  EXPECT_EQ(cl["notes"]["closing"], "third, \"done\"");
  // The cards called are the raw-data lines of each set; the hits the
  // trial lines' field 3 plus 5.
  long long hits = 0, cards = 0;
  for (const auto& f : TrialLines(DataFile("CL000042.001"))) hits += f[3] + 5;
  std::istringstream raw(DataFile("CR000042.001"));
  for (std::string line; std::getline(raw, line);) ++cards;
  EXPECT_EQ(cards, 35);
  EXPECT_EQ(cl["n"], cards);
  EXPECT_EQ(cl["hits"], hits);
  EXPECT_DOUBLE_EQ(cl["expected"].get<double>(), 7.0);
  ASSERT_EQ(cl["trials"].size(), 3u);
  EXPECT_EQ(cl["trials"][1]["flips"], 10);
  EXPECT_EQ(cl["trials"][2]["flips"], 0);
  EXPECT_EQ(cl["raw"].size(), 35u);
  const std::string warnings = cl["warnings"].dump();
  EXPECT_NE(warnings.find("set 2 was cut short: 10 cards"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("set 3 was cut short: 0 cards"), std::string::npos) << warnings;

  const json& kn = doc["sessions"][1];
  EXPECT_EQ(kn["test"], "KN");
  EXPECT_EQ(kn["code"], "002");
  long long aimed = 0, matched = 0, flips = 0;
  for (const auto& f : TrialLines(DataFile("KN000043.002"))) {
    aimed += (f[6] + f[5] * f[3]) / 2;
    flips += f[6];
    matched += (f[3] > 0) == (f[5] == 1);
  }
  EXPECT_EQ(kn["n"], flips);
  EXPECT_EQ(flips, 20);
  EXPECT_EQ(kn["hits"], aimed);
  EXPECT_EQ(kn["trials_matched"], matched);
  EXPECT_EQ(kn["correct_calls"], matched);  // the summary wrote the same count
  EXPECT_EQ(kn["high"]["n"].get<long long>() + kn["low"]["n"].get<long long>(), 20);
  EXPECT_EQ(kn["trials"][0]["target"], kn["trials"][1]["target"] == "HIGH" ? "LOW" : "HIGH");
  EXPECT_TRUE(kn["warnings"].empty()) << kn["warnings"];

  const json& bl = doc["sessions"][2];
  EXPECT_EQ(bl["test"], "BL");
  EXPECT_EQ(bl["code"], "tbl");
  EXPECT_EQ(bl["subject"], "ESTABLISH BASELINE");
  double chi = 0;
  for (const auto& f : TrialLines(DataFile("BL000044.tbl"))) chi += static_cast<double>(f[3] * f[3]) / f[6];
  EXPECT_NEAR(bl["dispersion"]["value"].get<double>(), chi, 1e-9);
  EXPECT_EQ(bl["dispersion"]["trials"], 100);
  EXPECT_EQ(bl["dispersion"]["method"], "exact");  // 5 flips per trial: the chi-square approximation is poor
  EXPECT_EQ(bl["n"], 500);
  EXPECT_TRUE(bl["p_exact"].is_null());  // a test of the generator: two-sided figures only
  EXPECT_TRUE(bl["p_holm"].is_null());
  EXPECT_TRUE(bl["bayes_factors"]["uniform-hitting"].is_null());
  EXPECT_FALSE(bl["p_two_sided"].is_null());

  ASSERT_EQ(doc["subjects"].size(), 3u);
  EXPECT_EQ(doc["subjects"][0]["name"], "ANNA TESTER");
  EXPECT_EQ(doc["subjects"][0]["sessions"], 1);
  EXPECT_EQ(doc["subjects"][1]["trials_matched"], matched);
  EXPECT_EQ(doc["subjects"][2]["dispersion"], bl["dispersion"]);
  ASSERT_EQ(doc["overall"].size(), 3u);
  EXPECT_EQ(doc["overall"][0]["test"], "CL");
  EXPECT_EQ(doc["overall"][0]["n"], cards);
  EXPECT_EQ(doc["overall"][1]["hits"], aimed);
  EXPECT_EQ(doc["overall"][2]["subjects"], 1);

  if (!reporttest::HaveJsonSchema()) GTEST_SKIP() << "python3 jsonschema not available";
  const std::string path = Scratch("out") + "/report.json";
  testenv::WriteFile(path, run.out);
  EXPECT_EQ(reporttest::SchemaProblems(path, dir.path()), "");
}

TEST_F(TesterData, CsvFilesReadBackToTheSameNumbers) {
  const std::string out = Scratch("csv");
  const auto run = Report({"--format", "csv", "--raw", "--out", out, data});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto doc = json::parse(Report({"--format", "json", data}).out);
  const auto sessions = reporttest::CsvRecords(testenv::ReadFile(out + "/sessions.csv"));
  ASSERT_EQ(sessions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& j = doc["sessions"][i];
    EXPECT_EQ(sessions[i].at("file"), j["file"]);
    EXPECT_EQ(std::stoll(sessions[i].at("n")), j["n"]);
    EXPECT_EQ(std::stoll(sessions[i].at("hits")), j["hits"]);
    if (i < 2) {
      EXPECT_DOUBLE_EQ(std::stod(sessions[i].at("p_exact")), j["p_exact"].get<double>());
    } else {
      EXPECT_EQ(sessions[i].at("p_exact"), "");  // the baseline run: two-sided only
    }
    EXPECT_DOUBLE_EQ(std::stod(sessions[i].at("p_two_sided")), j["p_two_sided"].get<double>());
    EXPECT_DOUBLE_EQ(
        std::stod(sessions[i].at("bf10_uniform_hitting").empty() ? "0" : sessions[i].at("bf10_uniform_hitting")),
        j["bayes_factors"]["uniform-hitting"].is_null() ? 0.0 : j["bayes_factors"]["uniform-hitting"].get<double>());
    EXPECT_DOUBLE_EQ(std::stod(sessions[i].at("ci95_high")), j["ci95"][1].get<double>());
  }
  const auto groups = reporttest::CsvRecords(testenv::ReadFile(out + "/groups.csv"));
  ASSERT_EQ(groups.size(), doc["subjects"].size() + doc["overall"].size());
  for (std::size_t i = 0; i < doc["subjects"].size(); ++i) {
    const auto& j = doc["subjects"][i];
    EXPECT_EQ(groups[i].at("scope"), "subject");
    EXPECT_EQ(std::stoll(groups[i].at("n")), j["n"]);
    EXPECT_EQ(std::stoi(groups[i].at("meta_k")), j["meta"]["k"]);
    if (!j["meta"]["random"].is_null()) {
      EXPECT_DOUBLE_EQ(std::stod(groups[i].at("meta_random")), j["meta"]["random"].get<double>());
    }
  }
  EXPECT_EQ(sessions[0].at("notes_begin"), "calm, rested");
  EXPECT_EQ(sessions[0].at("notes_closing"), "third, \"done\"");
  EXPECT_EQ(sessions[0].at("test_name"), "Clairvoyance");
  EXPECT_NE(sessions[0].at("warnings").find("cut short"), std::string::npos);
  EXPECT_EQ(sessions[1].at("high_n"), doc["sessions"][1]["high"]["n"].dump());

  const auto trials = reporttest::CsvRecords(testenv::ReadFile(out + "/trials.csv"));
  ASSERT_EQ(trials.size(), 3u + 4u + 100u);
  // The running column is the sum of the deviations, set by set.
  double running = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    running += std::stod(trials[i].at("deviation"));
    EXPECT_DOUBLE_EQ(std::stod(trials[i].at("running")), running);
    EXPECT_DOUBLE_EQ(std::stod(trials[i].at("deviation")),
                     std::stod(trials[i].at("hits")) - std::stod(trials[i].at("flips")) / 5);
  }
  EXPECT_EQ(trials[3].at("flips"), "5");
  EXPECT_TRUE(trials[3].at("target") == "HIGH" || trials[3].at("target") == "LOW");
  const auto raw = reporttest::CsvRecords(testenv::ReadFile(out + "/raw.csv"));
  ASSERT_EQ(raw.size(), 35u + 20u + 500u);
  EXPECT_EQ(raw[0].at("flip"), "");
  EXPECT_TRUE(raw[35].at("flip") == "1" || raw[35].at("flip") == "-1");
}

TEST_F(TesterData, TextFitsEightyColumnsAndSaysWhatItFound) {
  const auto run = Report({"--trials", data});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 80u) << line;
  const std::string joined = std::regex_replace(run.out, std::regex("\n +"), " ");
  EXPECT_NE(run.out.find("Subject 001 ANNA TESTER -- Clairvoyance, 1 session, 1990-05-03"), std::string::npos)
      << run.out;
  EXPECT_TRUE(std::regex_search(joined, std::regex("p = [0-9.e-]+ one-sided over 35 cards; [01] of 1 session "
                                                   "below 0.05; after Holm: (not significant|1 significant)")))
      << run.out;
  EXPECT_NE(run.out.find("! set 2 was cut short: 10 cards called"), std::string::npos);
  EXPECT_NE(run.out.find("spread of the trials: sum of squared trial z"), std::string::npos);
  EXPECT_NE(run.out.find("trials matched"), std::string::npos);
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n {8}set +2 +10 cards +[0-9]+ hits +[-+][0-9]+\\.0 dev")))
      << run.out;
}

// Runs body in a child process that cannot write what root could: as root
// the child takes the unprivileged user nobody (65534), so that the
// directory's modes hold for it. Gives the child's failure count.
int AsUnprivileged(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(TesterData, ReadOnlyCopyReportsAlikeAndStaysUntouched) {
  const std::string copy = dir / "COPY";
  std::filesystem::copy(data, copy);
  const std::string expected = Report({"--format", "csv", data}).out;
  for (const auto& e : std::filesystem::directory_iterator(copy)) chmod(e.path().c_str(), 0444);
  chmod(copy.c_str(), 0555);
  chmod(dir.path().c_str(), 0755);  // the unprivileged child reaches the copy
  const std::string out = Scratch("out");
  chmod(out.c_str(), 0777);
  const auto before = reporttest::Snapshot(copy);
  // Each failed check is one point of the child's exit status.
  const int failures = AsUnprivileged([&] {
    // The copy refuses this child a new file: the check means something.
    int failed = std::filesystem::exists(copy + "/PROBE") || std::fopen((copy + "/PROBE").c_str(), "w") != nullptr;
    for (const char* format : {"text", "csv", "json"})
      failed += Report({"--format", format, "--trials", "--raw", "--out", out + "/" + format, copy}).status != 0;
    failed += Report({"--format", "csv", copy}).out != expected;
    failed += Report({"--format", "json", "--out", copy + "/sub", copy}).status != 1;
    return failed;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/json/report.json"));
  EXPECT_EQ(reporttest::Snapshot(copy), before);
  // Never into the data directory, nor below it, even where it could.
  const auto refused = Report({"--format", "json", "--out", copy + "/sub", copy});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("never writes into"), std::string::npos) << refused.err;
  EXPECT_EQ(reporttest::Snapshot(copy), before);
  chmod(copy.c_str(), 0755);
}

// P(X >= hits) for n attempts with chance p, summed term by term.
double UpperTail(long long hits, long long n, double p) {
  double total = 0;
  for (long long k = hits; k <= n; ++k) {
    total += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
                      (n - k) * std::log(1 - p));
  }
  return std::min(total, 1.0);
}

// The decoys of the Clairvoyance and psychokinesis sessions, counted from
// their decoy files here, beside the real figures in every format.
TEST_F(TesterData, DecoysStandBesideTheRealFiguresInEveryFormat) {
  long long cardDecoys = 0, cardDecoyHits = 0;
  std::istringstream cards(DataFile("CD000042.001"));
  for (std::string line; std::getline(cards, line);) {
    std::istringstream fields(line);
    std::string set, card, decoy, call;
    ASSERT_TRUE(fields >> set >> card >> decoy >> call) << line;
    ++cardDecoys;
    cardDecoyHits += decoy == call;
  }
  EXPECT_EQ(cardDecoys, 35);
  long long flips = 0, flipDecoyHits = 0;
  for (const auto& f : TrialLines(DataFile("KD000043.002"))) {
    flips += f[6];
    flipDecoyHits += (f[6] + f[5] * f[3]) / 2;
  }
  EXPECT_EQ(flips, 20);

  const json doc = json::parse(Report({"--format", "json", dir.path()}).out);
  const json& cl = doc["sessions"][0]["decoy"];
  EXPECT_EQ(cl["n"], cardDecoys);
  EXPECT_EQ(cl["hits"], cardDecoyHits);
  EXPECT_NEAR(cl["p_exact"].get<double>(), UpperTail(cardDecoyHits, cardDecoys, 0.2), 1e-9);
  const json& kn = doc["sessions"][1]["decoy"];
  EXPECT_EQ(kn["n"], flips);
  EXPECT_EQ(kn["hits"], flipDecoyHits);
  EXPECT_NEAR(kn["p_exact"].get<double>(), UpperTail(flipDecoyHits, flips, 0.5), 1e-9);
  EXPECT_TRUE(doc["sessions"][2]["decoy"].is_null()) << "a baseline run has no decoys";
  EXPECT_EQ(doc["subjects"][0]["decoy"]["hits"], cardDecoyHits);
  EXPECT_EQ(doc["overall"][1]["decoy"]["n"], flips);

  const std::string text = Report({dir.path()}).out;
  const std::string real = std::to_string(doc["sessions"][0]["hits"].get<long long>()) + "/35";
  EXPECT_NE(text.find("decoy " + std::to_string(cardDecoyHits) + "/35 hits"), std::string::npos) << text;
  EXPECT_NE(text.find("(real " + real + ","), std::string::npos) << text;
  // The note is wrapped at 80 columns: read with its line breaks as blanks.
  const std::string flowing = std::regex_replace(text, std::regex("\\s+"), " ");
  EXPECT_NE(flowing.find("what chance gives with the same source, calls and day"), std::string::npos);

  const std::string out = Scratch("decoy-csv");
  ASSERT_EQ(Report({"--format", "csv", "--out", out, data}).status, 0);
  const auto rows = reporttest::CsvRecords(testenv::ReadFile(out + "/sessions.csv"));
  EXPECT_EQ(rows[0].at("decoy_n"), "35");
  EXPECT_EQ(rows[0].at("decoy_hits"), std::to_string(cardDecoyHits));
  EXPECT_EQ(rows[1].at("decoy_hits"), std::to_string(flipDecoyHits));
  EXPECT_EQ(rows[2].at("decoy_n"), "");

  const std::string html = Scratch("decoy-html");
  ASSERT_EQ(Report({"--format", "html", "--out", html, data}).status, 0);
  const std::string index = testenv::ReadFile(html + "/index.html");
  EXPECT_NE(index.find("<th scope=\"col\">Decoy hits</th>"), std::string::npos);
  bool sessionPageHasDecoy = false;
  for (const auto& e : std::filesystem::directory_iterator(html + "/sessions")) {
    const std::string page = testenv::ReadFile(e.path().string());
    if (page.find("CL000042.001") != std::string::npos) {
      sessionPageHasDecoy = page.find("<th scope=\"col\">Decoy</th>") != std::string::npos &&
                            page.find("what chance gives with the same source, calls and day") != std::string::npos;
    }
  }
  EXPECT_TRUE(sessionPageHasDecoy);
}

// The end of a plot's trace as its description names it: "LABEL (ends at D after N UNIT)".
std::string TraceEnd(const std::string& label, double deviation, long long n, const std::string& unit) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (ends at %.3f after %lld %s)", label.c_str(), deviation, n, unit.c_str());
  return text;
}

// The decoys' trace of each session's plot, from the decoy files as this
// test reads them: one step per set of cards or trial of flips, ending at
// the decoys' hits less those chance expects.
TEST_F(TesterData, EachPlotOfASessionWithDecoysHasTheDecoysTrace) {
  long long cards = 0, cardHits = 0;
  std::set<std::string> sets;
  std::istringstream lines(DataFile("CD000042.001"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string set, card, decoy, call;
    ASSERT_TRUE(fields >> set >> card >> decoy >> call) << line;
    sets.insert(set);
    ++cards;
    cardHits += decoy == call;
  }
  long long flips = 0, flipHits = 0, trials = 0;
  for (const auto& f : TrialLines(DataFile("KD000043.002"))) {
    flips += f[6];
    flipHits += (f[6] + f[5] * f[3]) / 2;
    ++trials;
  }
  const std::string html = Scratch("decoy-plots");
  ASSERT_EQ(Report({"--format", "html", "--out", html, data}).status, 0);
  std::map<std::string, std::string> plots;  // by session file
  for (const auto& e : std::filesystem::directory_iterator(html + "/sessions")) {
    if (e.path().extension() != ".svg") continue;
    const std::string svg = testenv::ReadFile(e.path().string());
    for (const char* file : {"cl000042-001", "kn000043-002", "bl"})
      if (e.path().filename().string().find(file) != std::string::npos) plots[file] = svg;
  }
  ASSERT_EQ(plots.size(), 3u);
  const auto steps = [](const std::string& svg) {
    const size_t at = svg.find("class=\"trace decoy\"");
    const size_t begin = svg.rfind(" d=\"", at);
    const std::string path = svg.substr(begin, at - begin);
    return std::count(path.begin(), path.end(), 'L');
  };
  EXPECT_NE(plots["cl000042-001"].find(TraceEnd("decoy targets, same calls", cardHits - cards * 0.2, cards, "cards")),
            std::string::npos);
  EXPECT_EQ(steps(plots["cl000042-001"]), static_cast<long>(sets.size()));  // from the origin
  EXPECT_NE(plots["kn000043-002"].find(TraceEnd("decoy runs", flipHits - flips * 0.5, flips, "flips")),
            std::string::npos);
  EXPECT_EQ(steps(plots["kn000043-002"]), trials);
  EXPECT_EQ(plots["bl"].find("trace decoy"), std::string::npos) << "a baseline run has no decoys";
}

}  // namespace
