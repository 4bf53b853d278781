// Numbering a session, its record in VTRECORD.TBL and its two output files.
#include <exception>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "ready/ready.h"
#include "tables/tables.h"

namespace {

// Every session number 0 to 32000 once, then the search gives up.
constexpr int kSessionNumbers = 32001;

// A name counts as taken when either file exists, whether or not this session records raw data.
// The raw name is derived from the trial name, so the two have to be free together.
bool SessionFilesExist(std::string_view trialName) {
  return pc::FileExists(DataPath + std::string(trialName)) || pc::FileExists(DataPath + RawFileName(trialName));
}

// Advances the session counter until the session's file names are free.
int NextFreeSession(std::string_view testCode, std::int16_t& number, std::string& trialName) {
  // Each pass draws a new number from the counter, so a taken name uses up that number and the
  // search moves on. An error from the counter ends the search at once. When every try finds a
  // taken name the caller gets kFileAlreadyExists, with number and trialName left at the last try.
  for (int tries = 0; tries < kSessionNumbers; ++tries) {
    int error = NextSessionNumber(ProgramPath, number);
    if (error != pc::kNoError) return error;
    trialName = TrialFileName(testCode, number, SubjectCode);
    if (!SessionFilesExist(trialName)) return pc::kNoError;
  }
  return pc::kFileAlreadyExists;
}

// The record starts as zero bytes, so the fields not written here, among them the correct calls
// and closing notes that CompleteRecord fills in later, stay zero until then.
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

// Appends the session's record; record is its number.
int AppendSessionRecord(std::string_view trialName, std::int16_t number, std::int32_t& record) {
  RecordFile table;
  int error = table.Open(DataPath + std::string(kRecordFileName), kTestRecordLength);
  if (error != pc::kNoError) return error;
  // Records are numbered from 1: with 7 in the table the new one becomes record 8. Counting and
  // writing are two steps, so the data directory's lock must be held across both, or two stations
  // could pick the same number.
  record = table.Count() + 1;
  return table.Write(record, NewSessionRecord(trialName, number));
}

int Failed(int error, std::string_view fileName) {
  WarnFileError(error, fileName);
  return error;
}

// Another station holds the data files: nothing was touched.
int InUse(int error) {
  Beep();
  ShowMessage("The data files are in use by another station.", "Nothing was recorded; please try again.");
  WaitKey();
  return error;
}

// Cuts the path off by length alone, so fullName must begin with DataPath; both names in
// SessionFiles are built that way.
std::string FileNameOnly(const std::string& fullName) { return fullName.substr(DataPath.size()); }

// "AB  " has its last non-blank at index 1 and is cut from index 2. For empty or all-blank text
// the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

journal::Opening OpeningOf(std::string_view testCode, const SessionFiles& session, std::string_view sourceName) {
  journal::Opening o;
  o.test = testCode;
  o.subjectCode = WithoutTrailingBlanks(SubjectCode);
  o.subjectName = WithoutTrailingBlanks(SubjectName);
  o.session = session.number;
  o.record = session.record;
  o.trialFile = FileNameOnly(session.trialFileName);
  // rawOpen is set once the raw file has opened, so this must run after the files are created or
  // the journal would lack the raw file's name.
  if (session.rawOpen) o.rawFile = FileNameOnly(session.rawFileName);
  o.planned = TrialCount;
  // The other tests keep the default of Opening.
  if (testCode == "KN" || testCode == "BL") o.flipsPerTrial = FlipsPerTrial;
  o.source = sourceName;
  return o;
}

// The steps of RecordSession that run under the data directory's lock;
// failedFile names the file of an error.
int NumberAndCreate(std::string_view testCode, SessionFiles& session, std::string_view sourceName,
                    std::string& failedFile) {
  std::string trialName;
  // failedFile is set ahead of each step, so whichever step returns an error has already named its
  // file for the caller's warning.
  failedFile = ProgramPath + std::string(kSessionFileName);
  // The number comes first because the record and the file names are built from it. The journal
  // comes last because its opening carries the record number and the names of the files opened.
  if (int error = NextFreeSession(testCode, session.number, trialName)) return error;
  failedFile = DataPath + std::string(kRecordFileName);
  if (int error = AppendSessionRecord(trialName, session.number, session.record)) return error;
  session.trialFileName = failedFile = DataPath + trialName;
  if (int error = session.trial.Open(session.trialFileName, pc::File::Mode::kCreateNew)) return error;
  if (RecordRawData == "Y") {
    session.rawFileName = failedFile = DataPath + RawFileName(trialName);
    if (int error = session.raw.Open(session.rawFileName, pc::File::Mode::kCreateNew)) return error;
    // Set only after a successful open: while it is false, WriteRawText and WriteRawNow drop their
    // text.
    session.rawOpen = true;
  }
  failedFile = DataPath + std::string(journal::kJournalFileName);
  return session.journal.Open(DataPath, OpeningOf(testCode, session, sourceName));
}

}  // namespace

// The first error sticks: later lines are dropped, and errorFile keeps naming the file that failed
// first. Only lines written without error are counted, and End hands that count to the journal as
// the trials done.
void SessionFiles::WriteTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                                  std::int32_t f6) {
  if (error != pc::kNoError || !trial.IsOpen()) return;
  error = trial.Write(FormatTrialLine(f1, f2, f3, f4, f5, f6));
  if (error != pc::kNoError) {
    errorFile = trialFileName;
  } else {
    ++trialLines;
  }
}

// Text is only collected here; it reaches the file at the next WriteRawNow, FlushRaw or Close.
void SessionFiles::WriteRawText(std::string_view text) {
  if (rawOpen) rawBuffer += text;
}

void SessionFiles::FlushRaw() { WriteRawNow({}); }

// Buffered text goes out ahead of the new text in a single write: a buffer of "A" and a text of
// "B" give "AB". With nothing buffered the text is written without being copied.
void SessionFiles::WriteRawNow(std::string_view text) {
  if (!rawOpen) return;
  if (!rawBuffer.empty()) {
    rawBuffer += text;
    // text now views rawBuffer, so the buffer may not be cleared before the write.
    text = rawBuffer;
  }
  if (error == pc::kNoError && !text.empty()) {
    error = raw.Write(text);
    if (error != pc::kNoError) errorFile = rawFileName;
  }
  // Emptied after a failed write too, so a later flush does not try the same text again.
  rawBuffer.clear();
}

void SessionFiles::Close() {
  // The flush has to come before rawOpen turns false, because WriteRawNow does nothing without it.
  FlushRaw();
  trial.Close();
  raw.Close();
  rawOpen = false;
}

// Closes the data files first, then writes the journal's closing with the counts of lines and
// hits. Without an open journal there is nothing to close, which is no error.
int SessionFiles::End(journal::Ending ending, std::string detail) {
  Close();
  if (!journal.IsOpen()) return pc::kNoError;
  journal::Closing closing;
  closing.done = trialLines;
  closing.hits = hits;
  closing.ended = ending;
  closing.detail = std::move(detail);
  return journal.Close(closing);
}

// A session that leaves scope with its journal still open is closed as interrupted. An exception
// in flight tells stack unwinding from an ordinary return, and picks the detail text. The result
// of End is dropped, as there is no caller to take it.
SessionFiles::~SessionFiles() {
  End(journal::Ending::kInterrupted,
      std::uncaught_exceptions() > 0 ? "ended by a signal or a closed terminal" : "ended before its close was written");
}

int RecordSession(std::string_view testCode, SessionFiles& session, std::string_view sourceName) {
  // Names the record file in case taking the lock itself fails; NumberAndCreate replaces it step
  // by step.
  std::string failedFile = DataPath + std::string(kRecordFileName);
  int error = pc::kNoError;
  {
    pc::FileLock lock;
    error = journal::LockDataDirectory(DataPath, lock);
    if (error == pc::kNoError) error = NumberAndCreate(testCode, session, sourceName, failedFile);
  }
  // The message waits for a key: the lock is given back before it.
  if (error == pc::kPermissionDenied) return InUse(error);
  return error == pc::kNoError ? error : Failed(error, failedFile);
}

// End must run before session.error is looked at, since its last flush of raw data can still fail.
// Only one warning is shown, and an error in the data files goes before one in the journal.
void EndSession(SessionFiles& session, journal::Ending ending, std::string detail) {
  const int journalError = session.End(ending, std::move(detail));
  if (session.error != pc::kNoError) {
    WarnFileError(session.error, session.errorFile);
  } else if (journalError != pc::kNoError) {
    WarnFileError(journalError, DataPath + std::string(journal::kJournalFileName));
  }
}

void WarnSourceFailure(const rnd::Source& source, const rnd::SourceChoice& choice) {
  Beep();
  ShowMessage("The random source " + source.Failure() + "; the session has ended.", choice.Name());
  WaitKey();
}

// Returns null once the reason has been shown and a key pressed, so the caller must test the
// result. The message says nothing was recorded, which holds only if this is called before
// RecordSession.
std::unique_ptr<rnd::Source> OpenSessionSource(const rnd::SourceChoice& choice) {
  std::string why;
  std::unique_ptr<rnd::Source> source = rnd::OpenSource(choice, why);
  if (!source) {
    Beep();
    ShowMessage("The random source cannot be used; nothing was recorded.", why);
    WaitKey();
  }
  return source;
}

std::string DecimalText(long long n) {
  std::string text = NumberText(n);
  // Drops the last character whatever it is, so this relies on NumberText ending in one that is
  // not a digit.
  text.pop_back();
  return text;
}

std::string FlipRawLine(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t trialSum,
                        std::int32_t runningTotal) {
  return FlipLineText(trial, flip, value, trialSum, runningTotal);
}
