// SPDX-License-Identifier: GPL-3.0-or-later
#include "baseline/baseline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "platform/internal/machine.h"
#include "platform/keyboard.h"
#include "random/classic.h"
#include "random/random.h"
#include "support/testenv.h"

using baseline::VerifyGenerator;
using datafiles::GetInt16;
using datafiles::GetText;
using datafiles::Settings;
using datafiles::SettingsOf;
using datafiles::SetupValues;
using datafiles::SetupValuesOf;
using dialogs::CurrentHelpTopic;
using rnd::RandomGenerator;
using session::Session;

namespace {

// A clock that stands still until the program sleeps; every sleep moves it
// on to the next whole second.
class SteppingClock final : public pc::ClockSource {
 public:
  explicit SteppingClock(pc::LocalTime start) : now_(start) {}
  pc::LocalTime Now() override { return now_; }
  void Sleep(int) override {
    now_.hundredths = 0;
    if (++now_.second < 60) return;
    now_.second = 0;
    if (++now_.minute < 60) return;
    now_.minute = 0;
    ++now_.hour;
  }

 private:
  pc::LocalTime now_;
};

// Keys from a list; each time the screen is shown, row 11 is noted.
class ScriptBackend final : public pc::Backend {
 public:
  ScriptBackend(std::deque<std::string> keys, std::function<void()> atPlotKey)
      : keys_(std::move(keys)), atLastKey_(std::move(atPlotKey)) {}
  void Present(const pc::Machine&) override { counterRows.push_back(pc::ScreenText(11, 28, 28)); }
  bool Poll(int, std::deque<std::string>& keys) override {
    if (keys_.empty()) return false;
    if (keys_.size() == 1 && atLastKey_) atLastKey_();
    keys.push_back(keys_.front());
    keys_.pop_front();
    return true;
  }
  void Tone(int, int) override {}
  void Shutdown() override {}
  std::vector<std::string> counterRows;

 private:
  std::deque<std::string> keys_;
  std::function<void()> atLastKey_;
};

// ---- The run computed independently: seeds from the clock, then the
// ---- three-component generator and the file lines.

struct Seeds {
  std::int32_t s1, s2, s3;
};

// The seeds for a clock reading of whole seconds t (t >= 10000) on
// 05-03-1990, day 123 of 1990.
Seeds SeedsAt(int t) { return {static_cast<std::int32_t>(std::floor(t - t / 1000.0)), 1990123 + t % 100, 12 * t}; }

std::int32_t Component(std::int32_t s, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
  std::int32_t next = a * (s % q) - r * (s / q);
  return next < 0 ? next + m : next;
}

int Flip(Seeds& s) {
  s.s1 = Component(s.s1, 171, 177, 2, 30269);
  s.s2 = Component(s.s2, 172, 176, 35, 30307);
  s.s3 = Component(s.s3, 170, 178, 63, 30323);
  float t = static_cast<float>(s.s1 / 30269.0 + s.s2 / 30307.0 + s.s3 / 30323.0);
  float u = t - std::floor(t);
  return u > 0.49999899f ? 1 : -1;
}

std::string Num(long long n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

struct ExpectedRun {
  std::string trialData, rawData;
  long long lowestSum = 0, highestSum = 0, lowestTotal = 0, highestTotal = 0;
};

ExpectedRun ComputeRun(int firstSecond, int flipsPerTrial) {
  ExpectedRun run;
  long long total = 0;
  for (int trial = 1; trial <= 100; ++trial) {
    Seeds seeds = SeedsAt(firstSecond + trial - 1);
    long long sum = 0;
    for (int flip = 1; flip <= flipsPerTrial; ++flip) {
      int value = Flip(seeds);
      sum += value;
      total += value;
      run.lowestSum = std::min(run.lowestSum, sum);
      run.highestSum = std::max(run.highestSum, sum);
      run.lowestTotal = std::min(run.lowestTotal, total);
      run.highestTotal = std::max(run.highestTotal, total);
      run.rawData += Num(trial) + Num(flip) + Num(value) + Num(sum) + Num(total) + "\r\n";
    }
    run.trialData += Num(0) + Num(trial) + Num(sum) + Num(total) + Num(0) + Num(flipsPerTrial) + "\r\n";
  }
  return run;
}

// ---- The runs themselves.

class Baseline : public ::testing::Test {
 protected:
  // Starts the program's state with the clock at h:mm:ss on 05-03-1990.
  void Start(int hour, int minute, int second) {
    testenv::StartSession();
    clockStart_ = pc::LocalTime{1990, 5, 3, hour, minute, second, 0};
    session.subjectName = "Ann Example";
    session.subjectCode = "007";
    session.notes = "notes of the last session";
    session.testDate = 1990001;
    session.testTime = "09:00";
    session.trialCount = 4;
    pc::InstallClock(std::make_unique<SteppingClock>(clockStart_));
  }
  int FirstSecond() const { return (clockStart_.hour * 60 + clockStart_.minute) * 60 + clockStart_.second; }
  // Runs the validation with the answer given; notes the plot's top row.
  ScriptBackend& Run(const std::string& answer) {
    std::deque<std::string> keys;
    for (char c : answer) keys.emplace_back(1, c);
    keys.emplace_back(" ");
    const bool yes = answer[0] == 'Y';
    auto backend = std::make_unique<ScriptBackend>(keys, [this, yes] {
      if (!yes) return;
      plotTitleRow_.clear();
      for (int c = 0; c < 80; ++c) {
        std::uint8_t ch = pc::TheMachine().gfxText[static_cast<std::size_t>(c)];
        plotTitleRow_ += ch == 0 ? ' ' : static_cast<char>(ch);
      }
      helpArmedAtPlot_ = pc::HelpKeyArmed();
      helpTopicAtPlot_ = CurrentHelpTopic();
    });
    ScriptBackend& ref = *backend;
    pc::InstallBackend(std::move(backend));
    VerifyGenerator(settings, session, run_);
    return ref;
  }
  std::string Record(int k) {
    std::string table = testenv::ReadFile(dir_ / "VTRECORD.TBL");
    return table.substr(static_cast<std::size_t>(k - 1) * 202, 202);
  }
  testenv::TempDir dir_;
  Settings settings{"", "", 501, false, testenv::kColours};
  Session session;
  pc::LocalTime clockStart_;
  std::string plotTitleRow_;
  bool helpArmedAtPlot_ = true;
  // The runs of one program run draw from one generator.
  rnd::RunSource run_;
  std::string helpTopicAtPlot_;
};

TEST_F(Baseline, FilesEqualTheRunComputedFromTheSeeds) {
  Start(12, 1, 40);
  settings.flipsPerTrial = 1001;
  settings.recordRawData = true;
  Run("Y\r");
  const ExpectedRun expected = ComputeRun(FirstSecond(), 1001);
  // The numbers of the lines gain and lose digits and change sign.
  EXPECT_LE(expected.lowestSum, -10);
  EXPECT_GE(expected.highestSum, 10);
  EXPECT_GE(std::max(-expected.lowestTotal, expected.highestTotal), 100);
  EXPECT_EQ(testenv::ReadFile(dir_ / "BL000001.tbl"), expected.trialData);
  const std::string raw = testenv::ReadFile(dir_ / "BR000001.tbl");
  EXPECT_EQ(raw.size(), expected.rawData.size());
  EXPECT_TRUE(raw == expected.rawData);

  const std::string record = Record(1);
  EXPECT_EQ(record.substr(0, 60 - 2),
            std::string("BL000001.tblESTABLISH BASELINE       000001") + "05-03-1990" + "12:01");
  EXPECT_EQ(GetInt16(record, 58), 100);
  EXPECT_EQ(GetText(record, 60, 70), GetText("notes of the last session", 0, 70));
  EXPECT_EQ(GetInt16(record, 130), 0);
  EXPECT_EQ(record.substr(132), std::string(70, ' '));

  EXPECT_EQ(session.subjectName, "Ann Example");
  EXPECT_EQ(session.subjectCode, "007");
  EXPECT_EQ(session.testDate, 1990123);
  EXPECT_EQ(session.testTime, "12:01");
  EXPECT_EQ(session.trialCount, 100);
  EXPECT_EQ(helpTopicAtPlot_, "VERIFY");
}

TEST_F(Baseline, OneFlipPerTrialWithoutRawData) {
  Start(14, 10, 5);
  settings.flipsPerTrial = 1;
  SetupValues values = SetupValuesOf(settings);
  values.recordRawData = "y";
  settings = SettingsOf(values);
  ScriptBackend& backend = Run("Y\r");
  const std::string data = testenv::ReadFile(dir_ / "BL000001.tbl");
  EXPECT_EQ(data, ComputeRun(FirstSecond(), 1).trialData);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BR000001.tbl"));

  // The plot of the run, and the counter that ran 1 to 100 in one place.
  EXPECT_EQ(plotTitleRow_.substr(0, 28), " 250               BASE LINE");
  EXPECT_EQ(plotTitleRow_.substr(54, 21), "Trial Scale: 0 - 100 ");
  EXPECT_FALSE(helpArmedAtPlot_);
  std::vector<std::string> counters;
  for (const std::string& row : backend.counterRows)
    if (row.rfind("GENERATING TRIAL NUMBER ", 0) == 0 && (counters.empty() || counters.back() != row))
      counters.push_back(row);
  // Shown as each trial starts.
  std::vector<std::string> expected;
  for (int trial = 1; trial <= 100; ++trial) {
    expected.push_back("GENERATING TRIAL NUMBER " + std::to_string(trial));
    expected.back().resize(28, ' ');
  }
  EXPECT_EQ(counters, expected);
  // The work area is blank again at the end.
  for (int r = 6; r <= 19; ++r) EXPECT_EQ(testenv::Row(r), std::string(80, ' ')) << r;
}

TEST_F(Baseline, TwoRunsGiveConsecutiveSessions) {
  Start(15, 20, 30);
  settings.flipsPerTrial = 3;
  settings.recordRawData = false;
  Run("Y\r");
  Run("Y\r");
  EXPECT_EQ(Record(1).substr(0, 12), "BL000001.tbl");
  EXPECT_EQ(Record(2).substr(0, 12), "BL000002.tbl");
  EXPECT_EQ(Record(2).substr(37, 6), "000002");
  EXPECT_EQ(testenv::ReadFile(dir_ / "BL000002.tbl"), ComputeRun(FirstSecond() + 100, 3).trialData);
}

TEST_F(Baseline, DataDirectoryThatCannotHoldFiles) {
  Start(17, 0, 0);
  settings.flipsPerTrial = 3;
  settings.recordRawData = false;
  testenv::WriteFile(dir_ / "afile", "not a directory");
  settings.dataPath = dir_.path() + "/afile/";
  std::string message;
  std::deque<std::string> keys{"Y", "\r", " "};
  bool plotted = false;
  auto backend = std::make_unique<ScriptBackend>(keys, [&] {
    message = pc::ScreenText(22, 3, 77);
    plotted = pc::CurrentScreenMode() != pc::ScreenMode::kText;
  });
  pc::InstallBackend(std::move(backend));
  VerifyGenerator(settings, session);
  EXPECT_FALSE(plotted);
  EXPECT_EQ(message.substr(0, settings.dataPath.size()), settings.dataPath);  // the file that failed
  EXPECT_EQ(session.subjectName, "Ann Example");
  EXPECT_EQ(session.subjectCode, "007");
  for (int r = 6; r <= 19; ++r) EXPECT_EQ(testenv::Row(r), std::string(80, ' ')) << r;
}

TEST_F(Baseline, AnswerOtherThanYesRecordsNothing) {
  Start(16, 0, 0);
  settings.flipsPerTrial = 3;
  settings.recordRawData = true;
  Run("\r");
  Run("\x1b");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  EXPECT_EQ(session.trialCount, 4);
  EXPECT_EQ(session.testTime, "09:00");
}

}  // namespace
