// Session preparation, recording and the result summary, shared by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

// The open output files of a recorded session. Trial data lines go to the
// operating system as they are written; raw-data lines are collected and
// handed over at the latest when FlushRaw is called (end of a card or
// trial) and when the session closes.
struct SessionFiles {
  std::int16_t number = 0;
  std::string trialFileName;  // DataPath + the 12-character name
  std::string rawFileName;    // DataPath + the raw-data name, when recorded
  pc::File trial;
  pc::File raw;
  bool rawOpen = false;
  std::string rawBuffer;
  int error = 0;          // the first file error met, 0 when none
  std::string errorFile;  // the file that error came from

  void WriteTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                      std::int32_t f6);
  void WriteRawText(std::string_view text);
  // Hands raw-data text to the operating system at once, after what was
  // collected before it.
  void WriteRawNow(std::string_view text);
  void FlushRaw();
  void Close();
  ~SessionFiles() { Close(); }
};

void PrepareScreen();
void ShowReminder();
// Numbers the session, appends its record and opens its files. Returns an
// error number (0 when the session is recorded); on an error the message
// area shows its text and the caller ends the test.
//
// A session number whose trial data or raw-data file already exists in the
// data directory (the counter came round again) is passed over: the counter
// moves on to the next number whose files are both free.
int RecordSession(std::string_view testCode, SessionFiles& session);

// The chance levels the verdict is judged against, in percent.
inline constexpr float kCardChance = 20.0f;  // one of five symbols
inline constexpr float kCoinChance = 50.0f;  // HIGH or LOW

// The summary of a set or session, judged against the test's chance level.
void ShowSummary(std::int16_t correct, std::int16_t attempts, float chanceLevel);
// Rewrites the last record's correct calls and closing notes in place.
int CompleteLastRecord(std::int16_t correct, std::string_view closingNotes);
// The verdict line of the summary for a percentage and a chance level.
const char* Verdict(float percentage, float chanceLevel, std::int16_t trialCount);

// A number as a window or message text shows it: a blank (or "-") and
// the digits, no trailing blank.
std::string DecimalText(long long n);
// One raw-data line of a coin flip: trial, flip, the flip's value, the
// trial sum so far and the running total, with CR LF.
std::string FlipRawLine(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t trialSum,
                        std::int32_t runningTotal);
