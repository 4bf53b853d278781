// SPDX-License-Identifier: GPL-3.0-or-later
// One subject's sessions pooled: one lucky set among three is seen for what
// it is once Holm's adjustment is applied. Expected values by hand: the
// critical ratios are (9 - 5) / 2 = 2, 0 and -1, Stouffer's Z with the
// sessions weighted alike is (2 + 0 - 1) / sqrt(3); the one-sided p values
// are summed term by term.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "report/analysis.h"
#include "report/text.h"

using datafiles::TrialLine;

namespace {

report::SessionData CardSession(std::int32_t record, const std::string& date, int matches) {
  report::SessionData s;
  s.record = record;
  s.file = "CL00000" + std::to_string(record) + ".001";
  s.test = "CL";
  s.code = "001";
  s.subject = "ANNA";
  s.date = date;
  s.planned = 1;
  s.trialsRead = true;
  TrialLine line;
  line.f[1] = record;
  line.f[2] = 1;
  line.f[3] = matches - 5;
  line.f[5] = 5;
  line.f[6] = 25;
  s.lines.push_back(line);
  return s;
}

// P(X >= k) for 25 cards, term by term.
double AtLeast(int k) {
  double sum = 0;
  for (int j = k; j <= 25; ++j)
    sum += std::exp(std::lgamma(26.0) - std::lgamma(j + 1.0) - std::lgamma(26.0 - j) + j * std::log(0.2) +
                    (25 - j) * std::log(0.8));
  return sum;
}

TEST(Pooling, OneLuckySessionAmongThreeIsNotSignificantAfterHolm) {
  report::DirectoryData data;
  data.dataPath = "/nowhere/";
  // Listed out of date order: the subject's sessions are chained by date.
  data.sessions = {CardSession(1, "1990-03-01", 5), CardSession(2, "1990-01-01", 9), CardSession(3, "1990-02-01", 3)};
  data.leftOut[{"001", "CL"}] = 4;
  const report::Report r = report::Analyse(data, {});
  ASSERT_EQ(r.subjects.size(), 1u);
  const report::SubjectResult& g = r.subjects[0];
  EXPECT_EQ(g.sessions, (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_EQ(g.firstDate, "1990-01-01");
  EXPECT_EQ(g.lastDate, "1990-03-01");
  EXPECT_EQ(g.leftOut, 4);
  EXPECT_EQ(g.stats.n, 75);
  EXPECT_EQ(g.stats.hits, 17);
  EXPECT_NEAR(g.figures.stoufferZ, 1 / std::sqrt(3.0), 1e-12);
  EXPECT_EQ(g.significant, 1);
  EXPECT_EQ(g.significantHolm, 0);
  EXPECT_NEAR(r.sessions[1].pHolm, 3 * AtLeast(9), 1e-9);                 // the smallest p, times 3
  EXPECT_NEAR(r.sessions[0].pHolm, std::min(1.0, 2 * AtLeast(5)), 1e-9);  // 2 x 0.58, capped
  EXPECT_NEAR(r.sessions[2].pHolm, 1.0, 1e-12);

  std::ostringstream out;
  report::WriteTextReport(r, out);
  const std::string text = std::regex_replace(out.str(), std::regex("\n +"), " ");  // wrapped lines joined
  EXPECT_NE(text.find("3 sessions (4 left out), 1990-01-01 to 1990-03-01"), std::string::npos) << text;
  EXPECT_NE(text.find("1 of 3 sessions below 0.05; after Holm: not significant"), std::string::npos) << text;
}

// A session with no attempts (its trial file missing) has no p value and
// is no member of Holm's family: the lucky set's p is doubled, not tripled.
TEST(Pooling, HolmLeavesOutSessionsWithoutAttempts) {
  report::DirectoryData data;
  data.sessions = {CardSession(1, "1990-01-01", 9), CardSession(2, "1990-01-02", 5), CardSession(3, "1990-01-03", 0)};
  data.sessions[2].lines.clear();
  data.sessions[2].trialsRead = false;
  const report::Report r = report::Analyse(data, {});
  ASSERT_EQ(r.sessions[2].stats.n, 0);
  EXPECT_NEAR(r.sessions[0].pHolm, 2 * AtLeast(9), 1e-9);
  EXPECT_NEAR(r.sessions[1].pHolm, AtLeast(5), 1e-9);
  EXPECT_TRUE(std::isnan(r.sessions[2].pHolm));
  ASSERT_EQ(r.subjects.size(), 1u);
  EXPECT_EQ(r.subjects[0].sessions.size(), 3u);
}

// Sessions of one date follow their times, whatever their record order.
TEST(Pooling, SessionsOfOneDateAreChainedByTheirTimes) {
  report::DirectoryData data;
  data.sessions = {CardSession(1, "1990-01-01", 5), CardSession(2, "1990-01-01", 6), CardSession(3, "1989-12-31", 7)};
  data.sessions[0].time = "14:05";
  data.sessions[1].time = "09:30";
  data.sessions[2].time = "23:59";
  const report::Report r = report::Analyse(data, {});
  ASSERT_EQ(r.subjects.size(), 1u);
  EXPECT_EQ(r.subjects[0].sessions, (std::vector<std::size_t>{2, 1, 0}));
}

}  // namespace
