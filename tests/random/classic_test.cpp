// SPDX-License-Identifier: GPL-3.0-or-later
#include "random/classic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/internal/machine.h"
#include "support/testenv.h"

namespace {

// Checks a random generator built on three seeds: single steps against worked and independent
// values, batched flips against single ones, and seeding from the clock. Seeds is the common
// currency, compared as a whole so that a test covers the state left behind as well as the numbers
// drawn. The seeding tests replace the clock with one that follows a script or moves only on a
// sleep, which makes every reading predictable. Their fixture keeps one generator for the whole
// test, because a seeding that repeats the one before it is treated differently.
struct Seeds {
  std::int32_t s1, s2, s3;
  friend bool operator==(const Seeds&, const Seeds&) = default;
};

// The seeds come in by value and go back as the result, so a caller must assign them to move on.
// The fraction comes out through u.
Seeds Step(Seeds s, float& u) {
  NextRandom(s.s1, s.s2, s.s3, u);
  return s;
}

TEST(Generator, FirstStepFromOnes) {
  // A start outside 0 to 1 shows that the step really wrote u.
  float u = -1;
  Seeds s = Step({1, 1, 1}, u);
  // From seeds of one, the new seeds are the multipliers themselves: 171, 172 and 170.
  EXPECT_EQ(s, (Seeds{171, 172, 170}));
  EXPECT_EQ(u, static_cast<float>(171 / 30269.0 + 172 / 30307.0 + 170 / 30323.0));
  EXPECT_NEAR(u, 0.016931, 0.000001);
}

TEST(Generator, SeedsStraightFromTheClockComeIntoRange) {
  float u = -1;
  Seeds s = Step({43113, 1990179, 517881}, u);
  // The values match the multiplication split to avoid overflow. 43113 is 243 * 177 + 102, and 171
  // * 102 - 2 * 243 = 16956. For the second seed the same method gives -370461, and adding 30307
  // once leaves -340154, still out of range.
  EXPECT_EQ(s, (Seeds{16956, -340154, -139514}));
  int stepsToRange = 1;
  // The count starts at 1 for the step already taken. Until all three seeds are in range, each
  // fraction must still lie in 0 <= u < 1.
  for (; !(s.s1 >= 0 && s.s1 < 30269 && s.s2 >= 0 && s.s2 < 30307 && s.s3 >= 0 && s.s3 < 30323); ++stepsToRange) {
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    s = Step(s, u);
  }
  EXPECT_LE(stepsToRange, 4);
}

// Each seed is only multiplied and reduced, with nothing added, so zero can never leave zero. The
// other two seeds keep moving.
TEST(Generator, ZeroSeedStaysZero) {
  Seeds s{0, 5, 7};
  float u = 0;
  for (int i = 0; i < 10; ++i) {
    s = Step(s, u);
    EXPECT_EQ(s.s1, 0);
  }
  EXPECT_NE(s.s2, 5);
}

// Every 32-bit seed steps without overflow and gives 0 <= u < 1.
TEST(Generator, ExtremeSeeds) {
  const std::int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -30323, -1, 0, 1, 30322, INT32_MAX - 1, INT32_MAX};
  for (std::int32_t a : extremes)
    for (std::int32_t b : extremes)
      for (std::int32_t c : extremes) {
        Seeds s{a, b, c};
        // Later steps matter too, since a seed can still be out of range after the first.
        for (int i = 0; i < 6; ++i) {
          float u = -1;
          s = Step(s, u);
          ASSERT_GE(u, 0.0f) << a << ' ' << b << ' ' << c;
          ASSERT_LT(u, 1.0f) << a << ' ' << b << ' ' << c;
        }
      }
}

// These seeds step to -26478, 4237, 22286, whose sum is -1 / (30269 * 30307
// * 30323): one minus that rounds to 1 in single precision.
TEST(Generator, SumJustBelowZeroGivesZero) {
  float u = -1;
  // Only the first seed starts out of range: 5037244 is 28459 * 177 + 1, so 171 - 2 * 28459 =
  // -56747, and adding 30269 once gives -26478.
  Seeds s = Step({5037244, 18526, 14044}, u);
  EXPECT_EQ(s, (Seeds{-26478, 4237, 22286}));
  EXPECT_EQ(u, 0.0f);
}

// Expected values computed once with R 4.2 (RNGkind("Wichmann-Hill"),
// .Random.seed set to the three seeds, runif(1000)): the first two
// fractions, the thousandth, and the seeds after 1000 steps. R sums in
// double precision, so the fractions agree to single precision.
TEST(Generator, AgreesWithAnIndependentImplementation) {
  const struct {
    Seeds start;
    double u1, u2, u1000;
    Seeds after1000;
  } cases[] = {
      {{1, 1, 1}, 0.016930906199656828, 0.89525391123799913, 0.94371413460352116, {9292, 22099, 27520}},
      {{12345, 23456, 3456}, 0.23536336813767456, 0.99056176953392683, 0.65741217871567192, {20499, 13523, 16192}},
      {{30268, 30306, 30322}, 0.98306909380034302, 0.10474608876200076, 0.056285865396478618, {20977, 8208, 2803}},
      {{100, 200, 300}, 0.38187736304737796, 0.75418875596664248, 0.8009446533626583, {21130, 25285, 8144}},
      {{29000, 17, 25000}, 0.085097672004795344, 0.49054515622530293, 0.88527429660890478, {13362, 11999, 1453}},
  };
  for (const auto& c : cases) {
    Seeds s = c.start;
    // One slot more than the steps lets the index equal the step number; slot 0 stays unused.
    std::vector<float> u(1001);
    for (int i = 1; i <= 1000; ++i) s = Step(s, u[i]);
    EXPECT_NEAR(u[1], c.u1, 2.5e-7);
    EXPECT_NEAR(u[2], c.u2, 2.5e-7);
    EXPECT_NEAR(u[1000], c.u1000, 2.5e-7);
    EXPECT_EQ(s, c.after1000);
  }
}

TEST(Generator, FlipThreshold) {
  // FlipCoin advances the seeds it is given, so the second call draws the second fraction.
  Seeds s{1, 1, 1};
  EXPECT_EQ(FlipCoin(s.s1, s.s2, s.s3), -1);  // u = 0.0169
  EXPECT_EQ(FlipCoin(s.s1, s.s2, s.s3), 1);   // u = 0.8953
}

// The batched flips against one FlipCoin after another: seeds in range,
// straight from the clock, zero, negative and extreme, and run lengths
// around the batch and jump-ahead sizes.
TEST(Generator, BatchedFlipsEqualOneFlipAfterAnother) {
  const Seeds starts[] = {{1, 1, 1},     {12345, 23456, 3456}, {43113, 1990179, 517881}, {0, 0, 0},
                          {0, 30306, 1}, {-5, -77777, 30323},  {5037244, 18526, 14044},  {INT32_MAX, INT32_MIN, 30322}};
  const std::int32_t lengths[] = {0, 1, 7, 8, 9, 511, 512, 513, 4099, 100001};
  for (const Seeds& start : starts) {
    for (std::int32_t n : lengths) {
      Seeds one = start;
      RandomGenerator batch({start.s1, start.s2, start.s3});
      // The extra element is a guard: a flip is 1 or -1, so a zero there proves it was left alone.
      std::vector<std::int8_t> flips(static_cast<std::size_t>(n) + 1, 0);
      batch.FlipCoins(flips.data(), n);
      for (std::int32_t i = 0; i < n; ++i)
        ASSERT_EQ(flips[static_cast<std::size_t>(i)], FlipCoin(one.s1, one.s2, one.s3))
            << "flip " << i << " of " << n << " from " << start.s1 << ' ' << start.s2 << ' ' << start.s3;
      // Equal flips are not enough. The batch must also leave the seeds where n single flips leave
      // them, or the next draw would diverge.
      EXPECT_EQ(batch.seeds(), (RandomGenerator::Seeds{one.s1, one.s2, one.s3})) << n;
      EXPECT_EQ(flips[static_cast<std::size_t>(n)], 0);  // nothing written past the end
    }
  }
}

// The cases show the format: a space in the sign's place for values not below zero, no zero before
// the point, and at most seven significant digits. 1234567 still fits, while 12345678 turns to an
// exponent and rounds to 1.234568E+07.
TEST(SingleText, Table) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {43156.78f, " 43156.78"},
      {5.5f, " 5.5"},
      {0.25f, " .25"},
      {86399.99f, " 86399.99"},
      {100.0f, " 100"},
      {9999.5f, " 9999.5"},
      {0.0f, " 0"},
      {0.01f, " .01"},
      {123.25f, " 123.25"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {1.0f / 3.0f, " .3333333"},
      {-2.5f, "-2.5"},
      {-0.5f, "-.5"},
      {43200.1f, " 43200.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleText(c.value), c.text) << c.value;
}

// The default date, 3 May 1990, is day 123 of its year (31 + 28 + 31 + 30 + 3), the basis of the
// 1990123 expected below.
pc::LocalTime At(int h, int m, int s, int hundredths, int month = 5, int day = 3) {
  return pc::LocalTime{1990, month, day, h, m, s, hundredths};
}

// Gives the listed times one per reading, then the last one for good; a
// sleep moves time only when told to.
class ScriptedClock final : public pc::ClockSource {
 public:
  // The list needs at least one time, because Now takes the size minus one as its last index.
  ScriptedClock(std::vector<pc::LocalTime> times, bool moves) : times_(std::move(times)), moves_(moves) {}
  pc::LocalTime Now() override {
    pc::LocalTime t = times_[std::min(next_, times_.size() - 1)];
    if (next_ < times_.size()) ++next_;
    return t;
  }
  // The call is counted even when time stands still, so a test can tell how often the generator
  // waited.
  void Sleep(int milliseconds) override {
    ++sleeps_;
    if (!moves_) return;
    pc::HeadlessClock advanced(Now());
    advanced.Advance(milliseconds);
    // A sleep drops the rest of the script: from here the clock shows the advanced time alone.
    times_.assign(1, advanced.Now());
    next_ = 0;
  }
  int sleeps() const { return sleeps_; }

 private:
  std::vector<pc::LocalTime> times_;
  std::size_t next_ = 0;
  bool moves_;
  int sleeps_ = 0;
};

class Seeding : public ::testing::Test {
 protected:
  void SetUp() override { h_ = std::make_unique<pc::Headless>(testenv::StartSession()); }
  // The installed clock takes ownership, so the returned reference is good only until another
  // clock is installed.
  ScriptedClock& UseClock(std::vector<pc::LocalTime> times, bool moves) {
    auto clock = std::make_unique<ScriptedClock>(std::move(times), moves);
    ScriptedClock& ref = *clock;
    pc::InstallClock(std::move(clock));
    return ref;
  }
  Seeds Seed() {
    generator_.SeedRandom();
    const RandomGenerator::Seeds& s = generator_.seeds();
    return {s[0], s[1], s[2]};
  }
  std::unique_ptr<pc::Headless> h_;
  RandomGenerator generator_;
};

// Readings in order: T1, T2, the date, T3, T4, T5.
TEST_F(Seeding, FromTheClockAndTheDate) {
  // The outer seeds fit the whole parts of T1 - T2 / 1000 and 13 * T4 - T5. In the reading order
  // case, 100.5 - 2.00099 gives 98 and 130 - 0.5 gives 129.
  const struct {
    const char* name;
    std::vector<pc::LocalTime> readings;
    // The middle seed fits 1990000 plus the day of the year plus characters 5 and 6 of T3 written
    // as by SingleText. " 43156.78" yields 56, so 123 + 56 = 179. " 123.5" yields .5, and the sum
    // rounds half to even: 123.5 and 124.5 both become 124.
    Seeds expected;
  } cases[] = {
      {"worked example", std::vector<pc::LocalTime>(6, At(11, 59, 16, 78)), {43113, 1990179, 517881}},
      {"reading order",
       {At(0, 1, 40, 50), At(0, 33, 20, 99), At(9, 0, 0, 0, 12, 31), At(0, 2, 3, 25), At(0, 0, 10, 0), At(0, 0, 0, 50)},
       {98, 1990365, 129}},
      {"first second of the day",
       {At(0, 0, 0, 50), At(0, 0, 0, 99), At(0, 0, 0, 0), At(0, 0, 5, 50), At(0, 0, 0, 5), At(0, 0, 0, 6)},
       {0, 1990123, 0}},
      {"digit and point", std::vector<pc::LocalTime>(6, At(2, 46, 39, 50)), {9989, 1990132, 119994}},
      {"half to even up",
       {At(1, 0, 0, 0), At(1, 0, 0, 0), At(1, 0, 0, 0), At(0, 2, 3, 50), At(1, 0, 0, 0), At(1, 0, 0, 0)},
       {3596, 1990124, 43200}},
      {"last hundredth of the day", std::vector<pc::LocalTime>(6, At(23, 59, 59, 99)), {86313, 1990222, 1036799}},
      {"below one second", std::vector<pc::LocalTime>(6, At(0, 0, 0, 25)), {0, 1990123, 3}},
      {"half to even down",
       {At(1, 0, 0, 0), At(1, 0, 0, 0), At(1, 0, 0, 0, 5, 4), At(0, 2, 3, 50), At(1, 0, 0, 0), At(1, 0, 0, 0)},
       {3596, 1990124, 43200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The generator carries over from case to case. The two half to even cases expect the same
    // seeds, so they must not be neighbours: a repeat would sleep and break the check below.
    ScriptedClock& clock = UseClock(c.readings, false);
    EXPECT_EQ(Seed(), c.expected);
    EXPECT_EQ(clock.sleeps(), 0);
  }
}

TEST_F(Seeding, ARepeatWaitsForTheClockToMove) {
  h_->clock.Set(At(12, 0, 0, 0));
  Seeds first = Seed();
  Seeds second = Seed();
  EXPECT_NE(second, first);
  float t = pc::TimerSeconds();
  // This clock moves only on a sleep, so a time past noon (43200 seconds) proves that the second
  // seeding waited, and the upper bound keeps the wait short.
  EXPECT_GT(t, 43200.0f);
  EXPECT_LT(t, 43200.25f);
  // One second later the seeds differ at once: no wait.
  h_->clock.Set(At(12, 0, 1, 0));
  Seed();
  EXPECT_EQ(pc::TimerSeconds(), 43201.0f);
}

TEST_F(Seeding, AClockThatNeverMovesGivesUp) {
  ScriptedClock& clock = UseClock({At(10, 0, 0, 0)}, false);
  Seeds first = Seed();
  EXPECT_EQ(clock.sleeps(), 0);
  Seeds second = Seed();
  EXPECT_EQ(second, first);
  // The waiting is bounded: after 20 sleeps the repeated seeds are accepted, so a stopped clock
  // cannot hang the program.
  EXPECT_EQ(clock.sleeps(), 20);
}

TEST_F(Seeding, BaselineTrialsInARowAllGetFreshSeeds) {
  UseClock({At(10, 0, 0, 0)}, true);
  std::vector<Seeds> seen;
  for (int trial = 0; trial < 100; ++trial) {
    Seeds s = Seed();
    // Each seeding is compared with the one just before it; the first has none.
    if (!seen.empty()) {
      EXPECT_NE(s, seen.back());
    }
    seen.push_back(s);
  }
}

}  // namespace
