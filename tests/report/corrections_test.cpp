// SPDX-License-Identifier: GPL-3.0-or-later
// The figures a reviewer would reject, each with the directory that showed
// it wrong: a Holm family that followed the filters, subjects the dates
// dropped without a word, overall counts of sessions without data, raw rows
// of files that were not the session's own, and stopped sessions pooled as
// if their length had been fixed. Then the Psych-DS export against the
// required fields of its standard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "report_files.h"

namespace {

using nlohmann::json;
using reporttest::Line;
using reporttest::Record;
using reporttest::Report;

// P(X >= k) of 25 cards, term by term.
double AtLeast(int k, int n = 25) {
  double sum = 0;
  for (int j = k; j <= n; ++j)
    sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(j + 1.0) - std::lgamma(n - j + 1.0) + j * std::log(0.2) +
                    (n - j) * std::log(0.8));
  return sum;
}

// A card set of `hits` matches, as the trial file holds it.
std::string Set(int session, int set, int hits) { return Line(session, set, hits - 5, 0, 5, 25); }

class Corrections : public ::testing::Test {
 protected:
  testenv::TempDir dir;
  std::string data = dir / "data";

  void SetUp() override {
    std::filesystem::create_directory(data);
    std::string t;
    // Subject 001, Clairvoyance: 9, 5 and 3 hits on three days.
    t += Record("CL000001.001", "ANNA", "000001", "11-01-2023", 1, 9);
    Put("CL000001.001", Set(1, 1, 9));
    t += Record("CL000002.001", "ANNA", "000002", "11-02-2023", 1, 5);
    Put("CL000002.001", Set(2, 1, 5));
    t += Record("CL000003.001", "ANNA", "000003", "11-03-2023", 1, 3);
    Put("CL000003.001", Set(3, 1, 3));
    // Subject 002, Clairvoyance: 11 hits; Telepathy only before the dates asked for.
    t += Record("CL000004.002", "BEN", "000004", "11-01-2023", 1, 11);
    Put("CL000004.002", Set(4, 1, 11));
    t += Record("TL000005.002", "BEN", "000005", "01-01-2020", 1, 5);
    Put("TL000005.002", Set(5, 1, 5));
    // Subject 001, Precognition: one session with cards, one whose trial file is
    // missing though a raw file of that name lies there, one stopped after 1 of 3 sets.
    t += Record("PC000006.001", "ANNA", "000006", "11-01-2023", 1, 8);
    Put("PC000006.001", Set(6, 1, 8));
    t += Record("PC000007.001", "ANNA", "000007", "11-01-2023", 1, 0, "");
    Put("PR000007.001", " 1  1 STAR STAR  1\r\n");
    t += Record("PC000008.001", "ANNA", "000008", "11-02-2023", 3, 7);
    Put("PC000008.001", Set(8, 1, 7));
    // Two records of one file name: the later one's files are on disk.
    t += Record("PC000009.001", "ANNA", "000009", "11-03-2023", 1, 5);
    t += Record("PC000009.001", "ANNA", "000009", "11-04-2023", 1, 6);
    Put("PC000009.001", Set(9, 1, 6));
    std::string raw;
    for (int k = 1; k <= 25; ++k)
      raw += " 1  " + std::to_string(k) + " STAR " + (k <= 6 ? "STAR" : "WAVE") + " " + std::to_string(std::min(k, 6)) +
             "\r\n";
    Put("PR000009.001", raw);
    Put("vtrecord.tbl", t);
  }

  void Put(const std::string& name, const std::string& bytes) { testenv::WriteFile(data + "/" + name, bytes); }

  json Json(std::vector<std::string> args) {
    args.insert(args.begin(), {"--format", "json"});
    args.push_back(data);
    const auto run = Report(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }

  static const json& Find(const json& list, const std::string& key, const std::string& value) {
    for (const json& item : list)
      if (item[key] == value) return item;
    static const json none;
    ADD_FAILURE() << "no " << key << " " << value;
    return none;
  }
};

// The selection chose one day of subject 001's Clairvoyance: Holm ran over
// that one session (0.0468 stayed 0.0468). The family is the subject's
// three sessions in the directory whatever is shown: 3 x 0.0468.
TEST_F(Corrections, HolmFamilyDoesNotFollowTheSelection) {
  const json all = Json({});
  const json one = Json({"--subject", "001", "--test", "CL", "--from", "2023-11-01", "--to", "2023-11-01"});
  ASSERT_EQ(one["sessions"].size(), 1u);
  EXPECT_NEAR(one["sessions"][0]["p_holm"].get<double>(), 3 * AtLeast(9), 1e-12);
  EXPECT_EQ(one["sessions"][0]["p_holm"], Find(all["sessions"], "file", "CL000001.001")["p_holm"]);
  EXPECT_EQ(one["subjects"][0]["holm_family"], 3);
  EXPECT_EQ(one["subjects"][0]["left_out"], 2);
  // Across the groups with data (001 CL, 001 PC, 002 CL, 002 TL): Holm over
  // their pooled p, the same whatever the selection.
  const double p001 = AtLeast(17, 75), p002 = AtLeast(11), pTl = AtLeast(5);
  const double pPc = AtLeast(8 + 7 + 6, 75);
  std::vector<double> p = {p001, pPc, p002, pTl};
  std::sort(p.begin(), p.end());
  const double smallest = 4 * p[0];
  EXPECT_EQ(all["group_family"], 4);
  EXPECT_NEAR(Find(all["subjects"], "code", "002")["p_holm_groups"].get<double>(), smallest, 1e-12);
  EXPECT_NEAR(one["subjects"][0]["p_all_sessions"].get<double>(), p001, 1e-12);
  EXPECT_EQ(one["subjects"][0]["p_holm_groups"], Find(all["subjects"], "code", "001")["p_holm_groups"]);
}

// --from 2023 left subject 002's Telepathy out without a word.
TEST_F(Corrections, GroupsTheDatesLeaveOutAreNamed) {
  const json doc = Json({"--from", "2023-01-01"});
  ASSERT_EQ(doc["left_out_groups"].size(), 1u);
  EXPECT_EQ(doc["left_out_groups"][0],
            json::parse(R"({"code":"002","name":"BEN","test":"TL","test_name":"Telepathy","sessions":1})"));
  const auto text = Report({"--from", "2023-01-01", data});
  const std::string joined = std::regex_replace(text.out, std::regex("\n +"), " ");
  EXPECT_NE(joined.find("Left out by the dates: subject 002 BEN -- Telepathy, 1 session"), std::string::npos)
      << text.out;
}

// "Precognition: 4 sessions of 1 subject" counted the session without cards
// and the one whose files a later record took over.
TEST_F(Corrections, OverallCountsSessionsWithData) {
  const auto text = Report({"--test", "PC", data});
  const std::string joined = std::regex_replace(text.out, std::regex("\n +"), " ");
  EXPECT_NE(joined.find("Precognition: 3 sessions with data of 1 subject (2 sessions without data)"), std::string::npos)
      << text.out;
  const json doc = Json({"--test", "PC"});
  EXPECT_EQ(doc["overall"][0]["sessions_with_data"], 3);
  EXPECT_EQ(doc["overall"][0]["sessions_without_data"], 2);
}

// The set stopped after 1 of 3 planned: named with how it ended, and the
// pooled p without it worked by hand (8 + 6 of 50 cards).
TEST_F(Corrections, StoppedSessionsAndTheFiguresWithoutThem) {
  const json pc = Find(Json({})["subjects"], "test", "PC");
  ASSERT_EQ(pc["stopped_early"].size(), 1u);
  EXPECT_EQ(pc["stopped_early"][0]["file"], "PC000008.001");
  EXPECT_EQ(pc["stopped_early"][0]["ended"], "short");
  EXPECT_EQ(pc["without_stopped"]["n"], 50);
  EXPECT_NEAR(pc["without_stopped"]["p_exact"].get<double>(), AtLeast(14, 50), 1e-12);
}

// raw.csv gave 25 rows for the session whose trial file is missing and the
// later record's 25 rows under the earlier record as well.
TEST_F(Corrections, RawRowsNameTheirRecordAndOnlyASessionsOwnData) {
  const std::string out = dir / "csv";
  ASSERT_EQ(Report({"--format", "csv", "--raw", "--test", "PC", "--out", out, data}).status, 0);
  const auto raw = reporttest::CsvRecords(testenv::ReadFile(out + "/raw.csv"));
  std::map<std::string, int> perRecord;
  for (const auto& row : raw) ++perRecord[row.at("record")];
  EXPECT_EQ(perRecord, (std::map<std::string, int>{{"10", 25}})) << raw.size();
}

// The session without cards had a plot of an empty axis and its envelope.
TEST_F(Corrections, ASessionWithoutDataHasNoPlot) {
  const std::string out = dir / "html";
  ASSERT_EQ(Report({"--format", "html", "--test", "PC", "--out", out, data}).status, 0);
  std::string empty, full;
  for (const auto& e : std::filesystem::directory_iterator(out + "/sessions")) {
    const std::string name = e.path().filename().string();
    if (name.find("pc000007") != std::string::npos && name.ends_with(".html"))
      empty = testenv::ReadFile(e.path().string());
    if (name.find("pc000006") != std::string::npos && name.ends_with(".html"))
      full = testenv::ReadFile(e.path().string());
    EXPECT_FALSE(name.find("pc000007") != std::string::npos && !name.ends_with(".html")) << name;
  }
  EXPECT_NE(empty.find("No data: no plot."), std::string::npos);
  EXPECT_EQ(empty.find("<svg"), std::string::npos);
  EXPECT_NE(full.find("<svg"), std::string::npos);
}

// "0.01" on a session row and "9.4e-03" in its pooled block: one way now,
// three significant digits (as the pages write them), on the row and in the
// block of a subject's one session: 11 hits of 25 under the uniform prior on
// the hitting side (11.9) and on the missing side (0.112), as integrated by
// hand.
TEST_F(Corrections, BayesFactorsArePrintedOneWayEverywhere) {
  for (const std::string side : {"hitting", "missing"}) {
    const auto run = Report({"--subject", "002", "--test", "CL", "--side", side, data});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = Json({"--subject", "002", "--test", "CL"});
    const double bf = doc["sessions"][0]["bayes_factors"]["uniform-" + side].get<double>();
    char want[32];
    if (bf < 0.01) {
      std::snprintf(want, sizeof want, "%.2e", bf);
    } else {
      std::snprintf(want, sizeof want, "%.*f", 2 - static_cast<int>(std::floor(std::log10(bf))), bf);
    }
    std::smatch row, pooled;
    ASSERT_TRUE(std::regex_search(run.out, row, std::regex("\n +4 2023-11-01 CL .* ([0-9.e+-]+)\n"))) << run.out;
    const std::string joined = std::regex_replace(run.out, std::regex("\n +"), " ");
    ASSERT_TRUE(std::regex_search(joined, pooled, std::regex("uniform-" + side + " ([0-9.e+-]+)"))) << run.out;
    EXPECT_EQ(row[1], want) << run.out;
    EXPECT_EQ(pooled[1], want) << run.out;
    EXPECT_NEAR(bf, side == "hitting" ? 11.9467 : 0.112228, 1e-4);
  }
}

// The new options' values, and the replication prior in the document.
TEST_F(Corrections, PriorAndPowerOptions) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--replication-prior", "30/20"},
                                               {"--replication-prior", "abc"},
                                               {"--replication-prior", "3/0"},
                                               {"--side", "sideways"},
                                               {"--power-cards", "0.1"},
                                               // At chance, or certain, there is no power to work out.
                                               {"--power-cards", "0.2"},
                                               {"--power-flips", "1"},
                                               {"--power-flips", "2"},
                                               {"--format", "psych-ds"}}) {
    std::vector<std::string> full = args;
    full.push_back(data);
    EXPECT_EQ(Report(full).status, 2) << args[0] << " " << args[1];
  }
  const json doc = Json({"--replication-prior", "9/25", "--side", "missing", "--power-cards", "0.25"});
  const json& cards = doc["priors"]["cards"];
  ASSERT_EQ(cards.size(), 7u);
  EXPECT_EQ(cards[6], json::parse(R"({"name":"replication","a":10.0,"b":17.0,"side":"both"})"));
  const json& cl = Find(doc["subjects"], "code", "002");
  EXPECT_TRUE(cl["bayes_factors"]["replication"].is_number());
  EXPECT_EQ(cl["robustness"]["side"], "missing");
  EXPECT_EQ(cl["power"]["rate"], 0.25);
}

// Psych-DS: dataset_description.json with @context, @type Dataset, name,
// description and variableMeasured naming every column of every data file;
// data files named by keyword-value pairs ending in _data.csv.
TEST_F(Corrections, PsychDsDatasetHasTheRequiredFields) {
  const std::string out = dir / "pds";
  ASSERT_EQ(Report({"--format", "psych-ds", data}).status, 2);  // a directory is needed
  const auto run = Report({"--format", "psych-ds", "--raw", "--out", out, data});
  ASSERT_EQ(run.status, 0) << run.err;
  const json d = json::parse(testenv::ReadFile(out + "/dataset_description.json"));
  EXPECT_EQ(d["@context"], "https://schema.org");
  EXPECT_EQ(d["@type"], "Dataset");
  ASSERT_TRUE(d["name"].is_string() && !d["name"].get<std::string>().empty());
  ASSERT_TRUE(d["description"].is_string() && !d["description"].get<std::string>().empty());
  ASSERT_TRUE(d["variableMeasured"].is_array());
  std::set<std::string> measured;
  for (const json& v : d["variableMeasured"]) {
    ASSERT_EQ(v["@type"], "PropertyValue");
    measured.insert(v["name"].get<std::string>());
  }
  const std::regex name("([a-z]+-[a-zA-Z0-9]+)(_[a-z]+-[a-zA-Z0-9]+)*_data\\.csv");
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out + "/data")) {
    if (!e.is_regular_file()) continue;
    const std::string file = e.path().filename().string();
    files.insert(e.path().lexically_relative(out + "/data").generic_string());
    EXPECT_TRUE(std::regex_match(file, name)) << file;
    const auto rows = reporttest::ParseCsv(testenv::ReadFile(e.path().string()));
    ASSERT_FALSE(rows.empty());
    for (const std::string& column : rows[0]) EXPECT_TRUE(measured.contains(column)) << column << " in " << file;
  }
  // Sessions with trials only: not the one whose trial file is missing, nor the
  // earlier record of session 9, whose files the later one took over.
  EXPECT_TRUE(files.contains("subject-001_session-1_data.csv"));
  EXPECT_TRUE(files.contains("raw/subject-001_session-1_level-raw_data.csv"));
  EXPECT_FALSE(files.contains("subject-001_session-7_data.csv"));
  EXPECT_TRUE(files.contains("subject-001_session-9_data.csv")) << "the later record of session 9";
  const auto trials = reporttest::CsvRecords(testenv::ReadFile(out + "/data/subject-001_session-6_data.csv"));
  ASSERT_EQ(trials.size(), 1u);
  EXPECT_EQ(trials[0].at("hits"), "8");
  EXPECT_EQ(trials[0].at("attempts"), "25");
  EXPECT_TRUE(std::filesystem::exists(out + "/documentation/codebook.csv"));
}

}  // namespace
