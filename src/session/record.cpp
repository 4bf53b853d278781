// SPDX-License-Identifier: GPL-3.0-or-later
// Numbering a session, its record in VTRECORD.TBL and its two output files.
#include <exception>
#include <string>

#include "datafiles/datafiles.h"
#include "mainscreen/mainscreen.h"
#include "session/session.h"
#include "study/study.h"

namespace {

// Every session number 0 to 32000 once, then the search gives up.
constexpr int kSessionNumbers = 32001;

bool SessionFilesExist(const std::string& dataPath, std::string_view trialName) {
  return pc::FileExists(dataPath + std::string(trialName)) || pc::FileExists(dataPath + RawFileName(trialName)) ||
         pc::FileExists(dataPath + DecoyFileName(trialName));
}

// Advances the session counter until the session's file names are free.
int NextFreeSession(const Settings& settings, std::string_view testCode, std::string_view subjectCode,
                    std::int16_t& number, std::string& trialName) {
  for (int tries = 0; tries < kSessionNumbers; ++tries) {
    const pc::Result<std::int16_t> next = NextSessionNumber(settings.programPath);
    if (!next) return next.error();
    number = *next;
    trialName = TrialFileName(testCode, number, subjectCode);
    if (!SessionFilesExist(settings.dataPath, trialName)) return pc::kNoError;
  }
  return pc::kFileAlreadyExists;
}

std::string NewSessionRecord(const Session& session, std::string_view trialName, std::int16_t number) {
  std::string record(kTestRecordLength, '\0');
  PutText(record, kRecFileName, trialName);
  PutText(record, kRecSubjectName, session.subjectName);
  PutText(record, kRecSessionNumber, SessionDigits(number));
  PutText(record, kRecTestDate, NumberToDate(session.testDate));
  PutText(record, kRecTestTime, session.testTime);
  PutInt16(record, kRecTrials.offset, session.trialCount);
  PutText(record, kRecBeginNotes, session.notes);
  return record;
}

int Failed(const Palette& colors, int error, std::string_view fileName) {
  WarnFileError(colors, error, fileName);
  return error;
}

// Another station holds the data files: nothing was touched.
int InUse(const Palette& colors, int error) {
  Beep();
  ShowMessage(colors, "The data files are in use by another station.", "Nothing was recorded; please try again.");
  WaitKey();
  return error;
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

journal::Opening OpeningOf(const Settings& settings, const Session& session, TestKind kind, const SessionFiles& files,
                           std::string_view sourceName) {
  journal::Opening o;
  o.test = InfoOf(kind).code;
  o.subjectCode = WithoutTrailingBlanks(session.subjectCode);
  o.subjectName = WithoutTrailingBlanks(session.subjectName);
  o.session = files.number;
  o.record = files.record;
  o.trialFile = files.trialFileName.substr(files.dataPath.size());
  if (files.rawOpen) o.rawFile = files.rawFileName.substr(files.dataPath.size());
  if (files.decoy.IsOpen()) o.decoyFile = files.decoyFileName.substr(files.dataPath.size());
  o.planned = session.trialCount;
  if (FlipsCoins(kind)) o.flipsPerTrial = settings.flipsPerTrial;
  o.source = sourceName;
  o.study = session.study.id;
  if (!o.study.empty()) o.protocolSha256 = session.study.protocolSha256;
  return o;
}

// A study's session is checked again under the lock: since its test was
// chosen, another station may have run the study's last session, or a
// look may have stopped it.
study::Refusal StudyRefusal(const Settings& settings, const Session& session, TestKind kind,
                            std::string_view sourceName) {
  if (session.study.id.empty()) return {};
  study::State state;
  std::string error;
  if (!study::ReadState(settings.dataPath, session.study.id, state, error)) return {error, "Nothing was recorded."};
  if (state.seal.protocolSha256 != session.study.protocolSha256)
    return {"The study's sealed protocol is not the one this run read.", "Nothing was recorded."};
  return study::RefuseSession(state, InfoOf(kind).code, sourceName, settings.flipsPerTrial);
}

int RefusedByStudy(const Palette& colors, const study::Refusal& refusal) {
  Beep();
  ShowMessage(colors, refusal.first.substr(0, 77), refusal.second.substr(0, 77));
  WaitKey();
  return pc::kPermissionDenied;
}

// The steps of RecordSession that run under the data directory's lock;
// failedFile names the file of an error.
int NumberAndCreate(const Settings& settings, const Session& session, TestKind kind, SessionFiles& files,
                    std::string_view sourceName, std::string& failedFile) {
  const std::string& dataPath = settings.dataPath;
  files.dataPath = dataPath;
  RecordFile table;
  failedFile = dataPath + std::string(kRecordFileName);
  if (int error = table.Open(failedFile, kTestRecordLength)) return error;
  // The journal first: when it cannot take the session, nothing is written.
  if (int error = files.journal.Prepare(dataPath, table.Count() + 1, failedFile)) return error;
  std::string trialName;
  failedFile = settings.programPath + std::string(kSessionFileName);
  if (int error = NextFreeSession(settings, InfoOf(kind).code, session.subjectCode, files.number, trialName))
    return error;
  failedFile = dataPath + std::string(kRecordFileName);
  files.record = table.Count() + 1;
  if (int error = table.Write(files.record, NewSessionRecord(session, trialName, files.number))) return error;
  files.trialFileName = failedFile = dataPath + trialName;
  if (int error = files.trial.Open(files.trialFileName, pc::File::Mode::kCreateNew)) return error;
  if (settings.recordRawData) {
    files.rawFileName = failedFile = dataPath + RawFileName(trialName);
    if (int error = files.raw.Open(files.rawFileName, pc::File::Mode::kCreateNew)) return error;
    files.rawOpen = true;
  }
  // Every session of a subject draws decoys beside its targets or flips.
  if (kind != TestKind::kBaseline) {
    files.decoyFileName = failedFile = dataPath + DecoyFileName(trialName);
    if (int error = files.decoy.Open(files.decoyFileName, pc::File::Mode::kCreateNew)) return error;
  }
  failedFile = dataPath + std::string(journal::kJournalFileName);
  return files.journal.Open(dataPath, OpeningOf(settings, session, kind, files, sourceName));
}

}  // namespace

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

void SessionFiles::WriteDecoyText(std::string_view text) {
  if (error != pc::kNoError || !decoy.IsOpen() || text.empty()) return;
  error = decoy.Write(text);
  if (error != pc::kNoError) errorFile = decoyFileName;
}

void SessionFiles::Close() {
  FlushRaw();
  trial.Close();
  raw.Close();
  decoy.Close();
  rawOpen = false;
}

int SessionFiles::End(journal::Ending ending, std::string detail) {
  Close();
  if (!journal.IsOpen()) return pc::kNoError;
  journal::Closing closing;
  closing.done = trialLines;
  closing.hits = hits;
  closing.ended = ending;
  closing.detail = std::move(detail);
  closing.trialSha256 = trial.HexDigest();
  if (!rawFileName.empty()) closing.rawSha256 = raw.HexDigest();
  if (!decoyFileName.empty()) closing.decoySha256 = decoy.HexDigest();
  return journal.Close(closing);
}

std::string SessionFiles::ErrorFileName() const { return errorFile.substr(dataPath.size()); }

// A destructor has no one to tell that the journal could not be written:
// the closing left out is written as interrupted at the next start.
SessionFiles::~SessionFiles() {
  static_cast<void>(End(journal::Ending::kInterrupted, std::uncaught_exceptions() > 0
                                                           ? "ended by a signal or a closed terminal"
                                                           : "ended before its close was written"));
}

int RecordSession(const Settings& settings, const Session& session, TestKind kind, SessionFiles& files,
                  std::string_view sourceName) {
  std::string failedFile = settings.dataPath + std::string(kRecordFileName);
  int error = pc::kNoError;
  study::Refusal refusal;
  {
    pc::FileLock lock;
    error = journal::LockDataDirectory(settings.dataPath, lock);
    if (error == pc::kNoError) refusal = StudyRefusal(settings, session, kind, sourceName);
    if (error == pc::kNoError && !refusal.Refused())
      error = NumberAndCreate(settings, session, kind, files, sourceName, failedFile);
    if (error != pc::kNoError) files.journal.Abandon();
  }
  // The messages wait for a key: the lock is given back before them.
  if (refusal.Refused()) return RefusedByStudy(settings.colors, refusal);
  if (error == pc::kPermissionDenied) return InUse(settings.colors, error);
  return error == pc::kNoError ? error : Failed(settings.colors, error, failedFile);
}

void EndSession(const Palette& colors, SessionFiles& files, journal::Ending ending, std::string detail) {
  const int journalError = files.End(ending, std::move(detail));
  if (files.error != pc::kNoError) {
    WarnFileError(colors, files.error, files.errorFile);
  } else if (journalError != pc::kNoError) {
    WarnFileError(colors, journalError, files.dataPath + std::string(journal::kJournalFileName));
  }
}

void WarnSourceFailure(const Palette& colors, const rnd::Source& source, const rnd::SourceChoice& choice) {
  Beep();
  ShowMessage(colors, "The random source " + source.Failure() + "; the session has ended.", choice.Name());
  WaitKey();
}

std::unique_ptr<rnd::Source> OpenSessionSource(const Palette& colors, rnd::RunSource& run) {
  pc::TextResult<std::unique_ptr<rnd::Source>> source = run.OpenSession();
  if (!source) {
    Beep();
    ShowMessage(colors, "The random source cannot be used; nothing was recorded.", source.error());
    WaitKey();
    return nullptr;
  }
  if (run.choice().kind == rnd::SourceChoice::Kind::kClassic || run.StartupPassed()) return std::move(*source);
  const pc::TextResult<> tested = rnd::RunStartupTest(**source);
  if (!tested) {
    Beep();
    ShowMessage(colors, "The random source's start-up test: it " + tested.error() + ".",
                "Nothing was recorded. Source: " + run.choice().Name());
    WaitKey();
    return nullptr;
  }
  run.MarkStartupPassed();
  return std::move(*source);
}

std::string DecimalText(long long n) {
  std::string text = NumberText(n);
  text.pop_back();
  return text;
}
