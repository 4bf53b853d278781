// The generator validation: 100 trials of coin flips recorded as a
// baseline session, then its plot.
#include "rndverif/rndverif.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "plotdist/plotdist.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

constexpr std::int32_t kTrials = 100;
constexpr int kCounterRow = 11, kCounterCol = 51;

// Text pieces live in 16-byte slots that are copied whole, so that each
// piece of a raw-data line is one fixed-size move; the line buffer keeps
// room for the overrun.
constexpr std::size_t kSlot = 16;

// A number text (sign position, digits, one blank) kept as characters and
// stepped by one in place: consecutive raw-data lines differ by one in
// their numbers, so a line costs a few character changes instead of a
// conversion per number.
class SteppingNumber {
 public:
  explicit SteppingNumber(std::int32_t value) : value_(value) {
    const std::string text = NumberText(value);
    first_ = kEnd - text.size();
    std::memcpy(chars_.data() + first_, text.data(), text.size());
  }
  // delta is 1 or -1.
  void Step(int delta) {
    if (value_ == 0) [[unlikely]] {
      chars_[kLastDigit] = '1';
      value_ = delta;
      SetSign();
      return;
    }
    const int change = value_ > 0 ? delta : -delta;  // of the magnitude
    const int digit = chars_[kLastDigit] - '0' + change;
    value_ += delta;
    if (static_cast<unsigned>(digit) <= 9) [[likely]] {
      chars_[kLastDigit] = static_cast<char>('0' + digit);
    } else if (change > 0) {
      Grow();
    } else {
      Shrink();
    }
    SetSign();
  }
  void Up() { Step(1); }
  const char* Slot() const { return chars_.data() + first_; }
  std::size_t Size() const { return kEnd - first_; }

 private:
  static constexpr std::size_t kEnd = 16, kLastDigit = kEnd - 2;

  // The last digit was 9: carry into the digits before it.
  void Grow() {
    std::size_t k = kLastDigit;
    while (k > first_ && chars_[k] == '9') chars_[k--] = '0';
    if (k == first_) {
      chars_[k] = '1';
      --first_;
    } else {
      ++chars_[k];
    }
  }
  // The last digit was 0: borrow from the digits before it.
  void Shrink() {
    std::size_t k = kLastDigit;
    while (k > first_ + 1 && chars_[k] == '0') chars_[k--] = '9';
    --chars_[k];
    if (k == first_ + 1 && chars_[k] == '0' && k < kLastDigit) ++first_;
  }
  void SetSign() { chars_[first_] = value_ < 0 ? '-' : ' '; }

  std::array<char, kEnd + kSlot> chars_{};
  std::size_t first_ = 0;  // the sign position
  std::int32_t value_;
};

// Collects raw-data lines and writes them to the raw-data file in large
// pieces, the last one at the end of each trial.
class RawLines {
 public:
  explicit RawLines(SessionFiles& files) : files_(files), buffer_(kSize + kSlot) {}
  // Where the next line goes, with room for a whole line.
  char* LineStart() {
    if (used_ > kSize - kLongestLine) Hand();
    return buffer_.data() + used_;
  }
  void LineEnd(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Hand() {
    files_.WriteRawNow(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 1 << 20, kLongestLine = 5 * 13 + 2;
  SessionFiles& files_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Copies a piece's slot whole; the next piece starts right after its text.
inline char* Put(char* out, const char* slot, std::size_t size) {
  std::memcpy(out, slot, kSlot);
  return out + size;
}

struct RunState {
  std::int32_t s1 = 0, s2 = 0, s3 = 0;
  std::int32_t total = 0;
};

// The trial's flips, a block at a time: the seeds of a block's steps are
// worked out first, each flip then where it is needed.
class Flips {
 public:
  explicit Flips(RunState& run) : run_(run) {}
  // Steps the seeds for the next block of at most kBlock flips out of `left`.
  std::int32_t Draw(std::int32_t left) {
    const std::int32_t count = std::min(left, kBlock);
    StepSeeds(run_.s1, run_.s2, run_.s3, a_.data(), b_.data(), c_.data(), count);
    return count;
  }
  int operator[](std::int32_t i) const {
    const auto k = static_cast<std::size_t>(i);
    return FlipOf(a_[k], b_[k], c_[k]);
  }

 private:
  static constexpr std::int32_t kBlock = 4096;
  RunState& run_;
  std::array<std::int32_t, kBlock> a_{}, b_{}, c_{};
};

std::int32_t FlipTrial(RunState& run) {
  std::int32_t sum = 0;
  std::array<std::int8_t, 4096> flips;
  for (std::int32_t left = FlipsPerTrial; left > 0;) {
    const std::int32_t count = std::min<std::int32_t>(left, flips.size());
    FlipCoins(run.s1, run.s2, run.s3, flips.data(), count);
    for (std::int32_t i = 0; i < count; ++i) sum += flips[static_cast<std::size_t>(i)];
    left -= count;
  }
  run.total += sum;
  return sum;
}

// A text in a slot of its own.
struct SlotText {
  explicit SlotText(std::string_view text) : size(text.size()) { std::memcpy(chars.data(), text.data(), size); }
  std::array<char, kSlot> chars{};
  std::size_t size;
};

// The flip's text, indexed by (flip + 1) / 2: an index instead of a
// choice, since the flips follow no pattern a branch could learn.
const SlotText kFlipTexts[2] = {SlotText("-1 "), SlotText(" 1 ")};
constexpr std::size_t kFlipTextSize = 3;
const SlotText kLineEnd("\r\n");

// The same flips, each written as its raw-data line.
std::int32_t FlipTrialWithRawData(RunState& run, std::int32_t trial, RawLines& raw) {
  const SlotText trialText(NumberText(trial));
  const char* trialSlot = trialText.chars.data();
  const std::size_t trialSize = trialText.size;
  SteppingNumber flipNumber(0), sum(0), total(run.total);
  std::int32_t trialSum = 0;
  Flips flips(run);
  for (std::int32_t left = FlipsPerTrial; left > 0;) {
    const std::int32_t count = flips.Draw(left);
    left -= count;
    int value = flips[0];
    for (std::int32_t i = 0; i < count; ++i) {
      trialSum += value;
      flipNumber.Up();
      sum.Step(value);
      total.Step(value);
      const char* flipSlot = kFlipTexts[(value + 1) >> 1].chars.data();
      // The next flip is worked out before the line is copied out, by which
      // time the steps above have reached memory (copied at once, they
      // would stall).
      const int next = i + 1 < count ? flips[i + 1] : 0;
      // Pointers and sizes are taken before the copies, which may alias them.
      const char* flipNumberSlot = flipNumber.Slot();
      const char* sumSlot = sum.Slot();
      const char* totalSlot = total.Slot();
      const std::size_t flipNumberSize = flipNumber.Size(), sumSize = sum.Size(), totalSize = total.Size();
      char* out = raw.LineStart();
      out = Put(out, trialSlot, trialSize);
      out = Put(out, flipNumberSlot, flipNumberSize);
      out = Put(out, flipSlot, kFlipTextSize);
      out = Put(out, sumSlot, sumSize);
      out = Put(out, totalSlot, totalSize);
      out = Put(out, kLineEnd.chars.data(), kLineEnd.size);
      raw.LineEnd(out);
      value = next;
    }
  }
  raw.Hand();
  run.total += trialSum;
  return trialSum;
}

bool ConfirmRun() {
  TextLines[1] = " WARNING!!  This test will take a few minutes to run! ";
  TextLines[2] = " Do you wish to proceed? ";
  ClearWorkArea(7);
  const int answer = AskInErrorColours(7, 2);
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

// Runs the 100 trials; a file that cannot be written ends the run.
void RunTrials(SessionFiles& files) {
  std::optional<RawLines> raw;
  if (files.rawOpen) raw.emplace(files);
  RunState run;
  for (std::int32_t trial = 1; trial <= kTrials; ++trial) {
    SeedRandom(run.s1, run.s2, run.s3);
    pc::Locate(kCounterRow, kCounterCol);
    pc::Print(NumberText(trial));
    // Shown now: the trial runs without a pause that would show it; and a
    // SIGTERM or a closed terminal ends the run here.
    pc::CheckDuringWork();
    const std::int32_t sum = raw ? FlipTrialWithRawData(run, trial, *raw) : FlipTrial(run);
    files.WriteTrialLine(0, trial, sum, run.total, 0, FlipsPerTrial);
    if (files.error != pc::kNoError) return;
  }
}

// Writes the end of the run into its record: no correct calls, blank notes.
void CompleteBaselineRecord() {
  const int error = CompleteLastRecord(0, std::string(70, ' '));
  if (error != pc::kNoError) WarnFileError(error, DataPath + std::string(kRecordFileName));
}

}  // namespace

void VerifyGenerator() {
  HelpTopic = "VERIFY";
  if (ConfirmRun()) {
    SessionFiles files;
    if (RecordBaseline(files) == pc::kNoError) {
      ShowCounterWindow();
      RunTrials(files);
      files.Close();
      if (files.error != pc::kNoError) {
        WarnFileError(files.error, files.errorFile);
      } else {
        CompleteBaselineRecord();
        DrawPlot(files.trialFileName, kTrials, 250, 0, "BASE LINE");
      }
    }
  }
  ClearWorkArea(7);
}
