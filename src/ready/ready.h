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
  pc::File trial;
  pc::File raw;
  bool rawOpen = false;
  std::string rawBuffer;
  int error = 0;  // the first file error met, 0 when none

  void WriteTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                      std::int32_t f6);
  void WriteRawText(std::string_view text);
  void FlushRaw();
  void Close();
  ~SessionFiles() { Close(); }
};

void PrepareScreen();
void ShowReminder();
// Numbers the session, appends its record and opens its files. Returns an
// error number (0 when the session is recorded); on an error the message
// area shows its text and the caller ends the test.
int RecordSession(std::string_view testCode, SessionFiles& session);
void ShowSummary(std::int16_t correct, std::int16_t attempts);
// Rewrites the last record's correct calls and closing notes in place.
int CompleteLastRecord(std::int16_t correct, std::string_view closingNotes);
// The verdict line of the summary for a percentage and a chance level.
const char* Verdict(float percentage, float chanceLevel, std::int16_t trialCount);
