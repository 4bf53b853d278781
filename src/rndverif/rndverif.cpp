#include "rndverif/rndverif.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "plotdist/plotdist.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"

namespace {

constexpr std::int32_t kTrials = 100;
constexpr int kCounterRow = 11, kCounterCol = 51;

// A number text (sign position, digits, one blank) kept as characters and
// stepped by one in place, so that consecutive raw-data lines cost a few
// character changes instead of a conversion each.
class SteppingNumber {
 public:
  explicit SteppingNumber(std::int32_t value) : value_(value) {
    const std::string text = NumberText(value);
    first_ = kEnd - text.size();
    std::memcpy(chars_.data() + first_, text.data(), text.size());
  }
  void Up() {
    if (value_ >= 0) {
      GrowMagnitude();
    } else {
      ShrinkMagnitude();
    }
    ++value_;
    SetSign();
  }
  void Down() {
    if (value_ > 0) {
      ShrinkMagnitude();
    } else {
      GrowMagnitude();
    }
    --value_;
    SetSign();
  }
  std::string_view Text() const { return {chars_.data() + first_, kEnd - first_}; }

 private:
  static constexpr std::size_t kEnd = 16, kLastDigit = kEnd - 2;

  void GrowMagnitude() {
    std::size_t k = kLastDigit;
    while (chars_[k] == '9') chars_[k--] = '0';
    if (k == first_) {
      chars_[k] = '1';
      --first_;
    } else {
      ++chars_[k];
    }
  }
  void ShrinkMagnitude() {
    std::size_t k = kLastDigit;
    while (chars_[k] == '0') chars_[k--] = '9';
    --chars_[k];
    if (k == first_ + 1 && chars_[k] == '0' && k < kLastDigit) ++first_;
  }
  void SetSign() { chars_[first_] = value_ < 0 ? '-' : ' '; }

  std::array<char, kEnd> chars_{};
  std::size_t first_ = 0;  // the sign position
  std::int32_t value_;
};

// Collects raw-data lines and hands them to the session files in large
// pieces.
class RawLines {
 public:
  explicit RawLines(SessionFiles& files) : files_(files) {}
  void Add(std::string_view text) {
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // Makes room for a whole line.
  void Reserve() {
    if (used_ > buffer_.size() - kLongestLine) Hand();
  }
  void Hand() {
    files_.WriteRawText(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kLongestLine = 5 * 13 + 2;
  SessionFiles& files_;
  std::array<char, 1 << 16> buffer_{};
  std::size_t used_ = 0;
};

struct RunState {
  std::int32_t s1 = 0, s2 = 0, s3 = 0;
  std::int32_t total = 0;
};

std::int32_t FlipTrial(RunState& run) {
  std::int32_t sum = 0;
  for (std::int32_t flip = 1; flip <= FlipsPerTrial; ++flip) sum += FlipCoin(run.s1, run.s2, run.s3);
  run.total += sum;
  return sum;
}

// The same flips, each written as its raw-data line.
std::int32_t FlipTrialWithRawData(RunState& run, std::int32_t trial, SessionFiles& files) {
  RawLines raw(files);
  const std::string trialText = NumberText(trial);
  SteppingNumber flipNumber(0), sum(0), total(run.total);
  std::int32_t trialSum = 0;
  for (std::int32_t flip = 1; flip <= FlipsPerTrial; ++flip) {
    flipNumber.Up();
    const int value = FlipCoin(run.s1, run.s2, run.s3);
    const bool heads = value > 0;
    trialSum += value;
    if (heads) {
      sum.Up();
      total.Up();
    } else {
      sum.Down();
      total.Down();
    }
    raw.Reserve();
    raw.Add(trialText);
    raw.Add(flipNumber.Text());
    raw.Add(heads ? " 1 " : "-1 ");
    raw.Add(sum.Text());
    raw.Add(total.Text());
    raw.Add("\r\n");
  }
  raw.Hand();
  files.FlushRaw();
  run.total += trialSum;
  return trialSum;
}

bool ConfirmRun() {
  TextLines[1] = " WARNING!!  This test will take a few minutes to run! ";
  TextLines[2] = " Do you wish to proceed? ";
  ClearWorkArea(7);
  const ColorPair error = ColorTable[kError];
  int answer = 0;
  AskYesNo(7, 0, error.fg, error.bg, error.fg, error.bg, 2, answer);
  ClearWorkArea(7);
  return answer == 2;
}

// Records the run as a baseline session of its own subject and file code.
int RecordBaseline(SessionFiles& files) {
  const std::string subjectCode = SubjectCode, subjectName = SubjectName;
  SubjectCode = "tbl";
  SubjectName = "ESTABLISH BASELINE";
  TestDate = DateToNumber(pc::DateText());
  TestTime = pc::TimeText().substr(0, 5);
  TrialCount = static_cast<std::int16_t>(kTrials);
  const int error = RecordSession("BL", files);
  SubjectCode = subjectCode;
  SubjectName = subjectName;
  return error;
}

void ShowCounterWindow() {
  ClearWorkArea(11);
  const ColorPair normal = ColorTable[kNormal];
  DrawWindow(11, 26, 11, 56, normal.fg, normal.bg, "");
  pc::Color(normal.fg, normal.bg);
  pc::Locate(kCounterRow, 28);
  pc::Print("GENERATING TRIAL NUMBER 0");
}

// Runs the 100 trials; false when a file could not be written.
bool RunTrials(SessionFiles& files) {
  const bool rawData = files.rawOpen;
  RunState run;
  for (std::int32_t trial = 1; trial <= kTrials; ++trial) {
    SeedRandom(run.s1, run.s2, run.s3);
    pc::Locate(kCounterRow, kCounterCol);
    pc::Print(NumberText(trial));
    const std::int32_t sum = rawData ? FlipTrialWithRawData(run, trial, files) : FlipTrial(run);
    files.WriteTrialLine(0, trial, sum, run.total, 0, FlipsPerTrial);
    if (files.error != pc::kNoError) return false;
  }
  return true;
}

}  // namespace

void VerifyGenerator() {
  HelpTopic = "VERIFY";
  if (ConfirmRun()) {
    SessionFiles files;
    if (RecordBaseline(files) == pc::kNoError) {
      ShowCounterWindow();
      const bool written = RunTrials(files);
      files.Close();
      if (!written || files.error != pc::kNoError) {
        ReportFileError(files.error, files.errorFile);
      } else {
        CompleteLastRecord(0, std::string(70, ' '));
        DrawPlot(files.trialFileName, kTrials, 250, 0, "BASE LINE");
      }
    }
  }
  ClearWorkArea(7);
}
