// Numbering a session, its record in VTRECORD.TBL and its two output files.
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "ready/ready.h"
#include "tables/tables.h"

namespace {

// Every session number 0 to 32000 once, then the search gives up.
constexpr int kSessionNumbers = 32001;

bool SessionFilesExist(std::string_view trialName) {
  return pc::FileExists(DataPath + std::string(trialName)) || pc::FileExists(DataPath + RawFileName(trialName));
}

// Advances the session counter until the session's file names are free.
int NextFreeSession(std::string_view testCode, std::int16_t& number, std::string& trialName) {
  for (int tries = 0; tries < kSessionNumbers; ++tries) {
    int error = NextSessionNumber(ProgramPath, number);
    if (error != pc::kNoError) return error;
    trialName = TrialFileName(testCode, number, SubjectCode);
    if (!SessionFilesExist(trialName)) return pc::kNoError;
  }
  return pc::kFileAlreadyExists;
}

std::string NewSessionRecord(std::string_view trialName, std::int16_t number) {
  std::string record(kTestRecordLength, '\0');
  PutText(record, kRecFileName, trialName);
  PutText(record, kRecSubjectName, SubjectName);
  PutText(record, kRecSessionNumber, SessionDigits(number));
  PutText(record, kRecTestDate, NumberToDate(TestDate));
  PutText(record, kRecTestTime, TestTime);
  PutInt16(record, kRecTrials.offset, TrialCount);
  PutText(record, kRecBeginNotes, SessionNotes);
  return record;
}

int AppendSessionRecord(std::string_view trialName, std::int16_t number) {
  RecordFile table;
  int error = table.Open(DataPath + std::string(kRecordFileName), kTestRecordLength);
  if (error != pc::kNoError) return error;
  return table.Write(table.Count() + 1, NewSessionRecord(trialName, number));
}

int Failed(int error, std::string_view fileName) {
  WarnFileError(error, fileName);
  return error;
}

}  // namespace

void SessionFiles::WriteTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                                  std::int32_t f6) {
  if (error != pc::kNoError || !trial.IsOpen()) return;
  error = trial.Write(FormatTrialLine(f1, f2, f3, f4, f5, f6));
  if (error != pc::kNoError) errorFile = trialFileName;
}

void SessionFiles::WriteRawText(std::string_view text) {
  if (rawOpen) rawBuffer += text;
}

void SessionFiles::FlushRaw() { WriteRawNow({}); }

void SessionFiles::WriteRawNow(std::string_view text) {
  if (!rawOpen) return;
  if (!rawBuffer.empty()) {
    rawBuffer += text;
    text = rawBuffer;
  }
  if (error == pc::kNoError && !text.empty()) {
    error = raw.Write(text);
    if (error != pc::kNoError) errorFile = rawFileName;
  }
  rawBuffer.clear();
}

void SessionFiles::Close() {
  FlushRaw();
  trial.Close();
  raw.Close();
  rawOpen = false;
}

int RecordSession(std::string_view testCode, SessionFiles& session) {
  std::string trialName;
  int error = NextFreeSession(testCode, session.number, trialName);
  if (error != pc::kNoError) return Failed(error, ProgramPath + std::string(kSessionFileName));
  error = AppendSessionRecord(trialName, session.number);
  if (error != pc::kNoError) return Failed(error, DataPath + std::string(kRecordFileName));
  session.trialFileName = DataPath + trialName;
  error = session.trial.Open(session.trialFileName, pc::File::Mode::kCreateNew);
  if (error != pc::kNoError) return Failed(error, session.trialFileName);
  if (RecordRawData == "Y") {
    session.rawFileName = DataPath + RawFileName(trialName);
    error = session.raw.Open(session.rawFileName, pc::File::Mode::kCreateNew);
    if (error != pc::kNoError) return Failed(error, session.rawFileName);
    session.rawOpen = true;
  }
  return pc::kNoError;
}

std::string DecimalText(long long n) {
  std::string text = NumberText(n);
  text.pop_back();
  return text;
}

std::string FlipRawLine(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t trialSum,
                        std::int32_t runningTotal) {
  std::string line =
      NumberText(trial) + NumberText(flip) + NumberText(value) + NumberText(trialSum) + NumberText(runningTotal);
  line += kCrLf;
  return line;
}
