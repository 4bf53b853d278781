// SPDX-License-Identifier: GPL-3.0-or-later
// One session's figures from its trial and raw-data lines, against counts
// worked out by hand from the flips and cards the lines stand for.
#include "report/analysis.h"

#include <gtest/gtest.h>

#include <vector>

using datafiles::TrialLine;

namespace {

constexpr int kHigh = 1, kLow = -1;

// A trial line of flips: the sum of `flips` flips of +1 or -1, its target.
TrialLine FlipLine(int trial, int sum, int target, int flips) {
  TrialLine line;
  line.f[1] = 1;
  line.f[2] = trial;
  line.f[3] = sum;
  line.f[4] = sum;
  line.f[5] = target;
  line.f[6] = flips;
  return line;
}

report::SessionData FlipSession(const std::string& test, std::vector<TrialLine> lines) {
  report::SessionData s;
  s.record = 1;
  s.test = test;
  s.code = "001";
  s.planned = static_cast<std::int32_t>(lines.size());
  s.trialsRead = true;
  s.lines = std::move(lines);
  return s;
}

report::SessionResult Analysed(report::SessionData s) {
  report::BinomialCache cache;
  return report::AnalyseSession(std::move(s), cache);
}

// HIGH: +3 of 5 is 4 up, -1 of 7 is 3 up: 7 of 12 aimed. LOW: +1 of 5 is
// 2 down, -3 of 5 is 4 down: 6 of 10 aimed. A trial's result is HIGH when
// its sum is above 0: trials 1 and 3 match their target, 2 of 4.
TEST(KinesisSession, HighAndLowAimsAreCountedApart) {
  const report::SessionResult r = Analysed(FlipSession(
      "KN", {FlipLine(1, 3, kHigh, 5), FlipLine(2, 1, kLow, 5), FlipLine(3, -3, kLow, 5), FlipLine(4, -1, kHigh, 7)}));
  ASSERT_TRUE(r.kinesis);
  EXPECT_EQ(r.kinesis->high.n, 12);
  EXPECT_EQ(r.kinesis->high.hits, 7);
  EXPECT_EQ(r.kinesis->low.n, 10);
  EXPECT_EQ(r.kinesis->low.hits, 6);
  EXPECT_EQ(r.stats.n, 22);
  EXPECT_EQ(r.stats.hits, 13);
  EXPECT_EQ(r.kinesis->trialsDone, 4);
  EXPECT_EQ(r.kinesis->trialsMatched, 2);
  // P(X >= 2) of 4 trials at 1/2: (6 + 4 + 1) / 16; the mid-p would be 8 / 16.
  EXPECT_NEAR(r.kinesis->pTrials, 11.0 / 16, 1e-12);
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
}

// One trial of four flips each: a sum of 0 (two up, two down) is a LOW
// result, as the tester's own summary counts it.
TEST(KinesisSession, ATrialMatchesWhenItsSumGoesTheWayOfItsTarget) {
  struct Case {
    int sum, target;
    std::int64_t matched, aimed;
  };
  const std::vector<Case> cases = {{2, kHigh, 1, 3}, {-2, kHigh, 0, 1}, {0, kHigh, 0, 2},
                                   {-2, kLow, 1, 3}, {2, kLow, 0, 1},   {0, kLow, 1, 2}};
  for (const Case& c : cases) {
    const report::SessionResult r = Analysed(FlipSession("KN", {FlipLine(1, c.sum, c.target, 4)}));
    ASSERT_TRUE(r.kinesis);
    EXPECT_EQ(r.kinesis->trialsMatched, c.matched) << c.sum << (c.target == kHigh ? " aimed HIGH" : " aimed LOW");
    EXPECT_EQ(r.stats.hits, c.aimed) << c.sum << (c.target == kHigh ? " aimed HIGH" : " aimed LOW");
  }
}

// A line that cannot be the sum of its flips is left out with a warning:
// n flips of +1 or -1 sum to at most n, and to n, n - 2, ... only.
TEST(FlipSessions, LinesThatAreNoSumOfTheirFlipsAreLeftOut) {
  struct Case {
    const char* what;
    const char* test;
    TrialLine line;
  };
  const std::vector<Case> cases = {
      {"an even sum of five flips", "KN", FlipLine(1, 2, kHigh, 5)},
      {"an odd sum of four flips", "KN", FlipLine(1, -1, kLow, 4)},
      {"a sum beyond its flips", "KN", FlipLine(1, 7, kHigh, 5)},
      {"no flips", "KN", FlipLine(1, 0, kHigh, 0)},
      {"no target", "KN", FlipLine(1, 1, 0, 5)},
      {"an even sum of five flips", "BL", FlipLine(1, 4, 0, 5)},
      {"an odd sum of 500 flips", "BL", FlipLine(1, 3, 0, 500)},
  };
  for (const Case& c : cases) {
    const report::SessionResult r = Analysed(FlipSession(c.test, {c.line, FlipLine(2, 1, kHigh, 5)}));
    EXPECT_EQ(r.trials.size(), 1u) << c.test << ": " << c.what;
    EXPECT_EQ(r.stats.n, 5) << c.test << ": " << c.what;
    ASSERT_FALSE(r.warnings.empty()) << c.test << ": " << c.what;
    EXPECT_EQ(r.warnings.front().rfind("trial 1 does not hold a trial sum", 0), 0u) << r.warnings.front();
  }
}

// A set has 25 cards: raw-data lines beyond them (a damaged or joined
// file) do not make it a longer set.
TEST(CardSession, RawLinesBeyondTwentyFiveCardsOfASetCountAsTwentyFive) {
  report::SessionData s;
  s.record = 1;
  s.test = "CL";
  s.code = "001";
  s.planned = 1;
  s.trialsRead = s.rawRead = true;
  TrialLine line;
  line.f[1] = 1;
  line.f[2] = 1;
  line.f[3] = 2;  // 7 matches: 2 above the 5 expected
  line.f[5] = 5;
  line.f[6] = 25;
  s.lines = {line};
  for (int card = 1; card <= 27; ++card) s.raw.push_back({1, card, "STAR", "STAR", 0, card <= 7 ? card : 7});
  const report::SessionResult r = Analysed(s);
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].flips, 25);
  EXPECT_EQ(r.stats.n, 25);
  EXPECT_EQ(r.stats.hits, 7);
  EXPECT_DOUBLE_EQ(r.trials[0].deviation, 2.0);
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
}

}  // namespace
