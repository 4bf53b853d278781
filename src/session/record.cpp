// SPDX-License-Identifier: GPL-3.0-or-later
// Numbering a session, its record in VTRECORD.TBL and its two output files.
#include <exception>
#include <string>

#include "datafiles/datafiles.h"
#include "mainscreen/mainscreen.h"
#include "session/session.h"
#include "study/study.h"

using datafiles::DecoyFileName;
using datafiles::FlipsCoins;
using datafiles::FormatTrialLine;
using datafiles::InfoOf;
using datafiles::kRecBeginNotes;
using datafiles::kRecFileName;
using datafiles::kRecordFileName;
using datafiles::kRecSessionNumber;
using datafiles::kRecSubjectName;
using datafiles::kRecTestDate;
using datafiles::kRecTestTime;
using datafiles::kRecTrials;
using datafiles::kSessionFileName;
using datafiles::kTestRecordLength;
using datafiles::NextSessionNumber;
using datafiles::PutInt16;
using datafiles::PutText;
using datafiles::RawFileName;
using datafiles::RecordFile;
using datafiles::SessionDigits;
using datafiles::Settings;
using datafiles::TestKind;
using datafiles::TrialFileName;
using mainscreen::Beep;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using mainscreen::WarnFileError;
using values::NumberToDate;
using values::Palette;

namespace session {

namespace {

// Every session number 0 to 32000 once, then the search gives up.
constexpr int kSessionNumbers = 32001;

bool SessionFilesExist(const std::string& dataPath, std::string_view trialName) {
  return pc::FileExists(dataPath + std::string(trialName)) || pc::FileExists(dataPath + RawFileName(trialName)) ||
         pc::FileExists(dataPath + DecoyFileName(trialName));
}

// Advances the session counter until the session's file names are free.
pc::ErrorNumber NextFreeSession(const Settings& settings, std::string_view testCode, std::string_view subjectCode,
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

pc::ErrorNumber Failed(const Palette& colors, pc::ErrorNumber error, std::string_view fileName) {
  WarnFileError(colors, error, fileName);
  return error;
}

// Another station holds the data files: nothing was touched.
pc::ErrorNumber InUse(const Palette& colors, pc::ErrorNumber error) {
  Beep();
  ShowMessage(colors, "The data files are in use by another station.", "Nothing was recorded; please try again.");
  WaitKey();
  return error;
}

// The opening entry of a session; its file names are added as the files open.
journal::Opening OpeningOf(const Settings& settings, const Session& session, TestKind kind, std::int16_t number,
                           std::int32_t record, std::string_view sourceName) {
  journal::Opening o;
  o.test = InfoOf(kind).code;
  o.subjectCode = values::Trim(session.subjectCode, values::TrimEnds::kTrailing);
  o.subjectName = values::Trim(session.subjectName, values::TrimEnds::kTrailing);
  o.session = number;
  o.record = record;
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
  const pc::TextResult<study::State> read = study::ReadState(settings.dataPath, session.study.id);
  if (!read) return {read.error(), "Nothing was recorded."};
  const study::State& state = *read;
  if (state.seal.protocolSha256 != session.study.protocolSha256)
    return {"The study's sealed protocol is not the one this run read.", "Nothing was recorded."};
  return study::RefuseSession(state, InfoOf(kind).code, sourceName, settings.flipsPerTrial);
}

pc::ErrorNumber RefusedByStudy(const Palette& colors, const study::Refusal& refusal) {
  Beep();
  ShowMessage(colors, refusal.first.substr(0, 77), refusal.second.substr(0, 77));
  WaitKey();
  return pc::kPermissionDenied;
}

}  // namespace

// The steps of RecordSession that run under the data directory's lock;
// failedFile names the file of an error.
pc::ErrorNumber SessionFiles::Create(const Settings& settings, const Session& session, TestKind kind,
                                     std::string_view sourceName, std::string& failedFile) {
  const std::string& dataPath = settings.dataPath;
  dataPath_ = dataPath;
  RecordFile table;
  failedFile = dataPath + std::string(kRecordFileName);
  if (const pc::ErrorNumber error = table.Open(failedFile, kTestRecordLength)) return error;
  // The journal first: when it cannot take the session, nothing is written.
  if (const pc::ErrorNumber error = journal_.Prepare(dataPath, table.Count() + 1, failedFile)) return error;
  std::string trialName;
  failedFile = settings.programPath + std::string(kSessionFileName);
  if (const pc::ErrorNumber error =
          NextFreeSession(settings, InfoOf(kind).code, session.subjectCode, number_, trialName))
    return error;
  failedFile = dataPath + std::string(kRecordFileName);
  record_ = table.Count() + 1;
  if (const pc::ErrorNumber error = table.Write(record_, NewSessionRecord(session, trialName, number_))) return error;
  trialFileName_ = failedFile = dataPath + trialName;
  if (const pc::ErrorNumber error = trial_.Open(trialFileName_, pc::File::Mode::kCreateNew)) return error;
  journal::Opening opening = OpeningOf(settings, session, kind, number_, record_, sourceName);
  opening.trialFile = trialName;
  if (settings.recordRawData) {
    rawFileName_ = failedFile = dataPath + RawFileName(trialName);
    if (const pc::ErrorNumber error = raw_.Open(rawFileName_, pc::File::Mode::kCreateNew)) return error;
    rawOpen_ = true;
    opening.rawFile = RawFileName(trialName);
  }
  // Every session of a subject draws decoys beside its targets or flips.
  if (kind != TestKind::kBaseline) {
    decoyFileName_ = failedFile = dataPath + DecoyFileName(trialName);
    if (const pc::ErrorNumber error = decoy_.Open(decoyFileName_, pc::File::Mode::kCreateNew)) return error;
    opening.decoyFile = DecoyFileName(trialName);
  }
  failedFile = dataPath + std::string(journal::kJournalFileName);
  return journal_.Open(dataPath, std::move(opening));
}

void SessionFiles::Fail(pc::ErrorNumber error, const std::string& file) {
  error_ = error;
  errorFile_ = file;
}

void SessionFiles::WriteTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                                  std::int32_t f6) {
  if (error_ != pc::kNoError || !trial_.IsOpen()) return;
  if (const pc::ErrorNumber error = trial_.Write(FormatTrialLine(f1, f2, f3, f4, f5, f6))) {
    Fail(error, trialFileName_);
  } else {
    ++trialLines_;
  }
}

void SessionFiles::WriteRawText(std::string_view text) {
  if (rawOpen_) rawBuffer_ += text;
}

void SessionFiles::FlushRaw() { WriteRawNow({}); }

void SessionFiles::WriteRawNow(std::string_view text) {
  if (!rawOpen_) return;
  if (!rawBuffer_.empty()) {
    rawBuffer_ += text;
    text = rawBuffer_;
  }
  if (error_ == pc::kNoError && !text.empty()) {
    if (const pc::ErrorNumber error = raw_.Write(text)) Fail(error, rawFileName_);
  }
  rawBuffer_.clear();
}

void SessionFiles::WriteDecoyText(std::string_view text) {
  if (error_ != pc::kNoError || !decoy_.IsOpen() || text.empty()) return;
  if (const pc::ErrorNumber error = decoy_.Write(text)) Fail(error, decoyFileName_);
}

bool SessionFiles::Commit(const journal::Commitment& commitment) {
  const pc::ErrorNumber error = journal_.Commit(commitment);
  if (error != pc::kNoError) Fail(error, dataPath_ + std::string(journal::kJournalFileName));
  return error == pc::kNoError;
}

bool SessionFiles::JournalCall(const journal::Call& call) {
  const pc::ErrorNumber error = journal_.JournalCall(call);
  if (error != pc::kNoError) Fail(error, dataPath_ + std::string(journal::kJournalFileName));
  return error == pc::kNoError;
}

void SessionFiles::Close() {
  FlushRaw();
  trial_.Close();
  raw_.Close();
  decoy_.Close();
  rawOpen_ = false;
}

pc::ErrorNumber SessionFiles::End(journal::Ending ending, std::string detail) {
  Close();
  if (!journal_.IsOpen()) return pc::kNoError;
  journal::Closing closing;
  closing.done = trialLines_;
  closing.hits = hits_;
  closing.ended = ending;
  closing.detail = std::move(detail);
  closing.trialSha256 = trial_.HexDigest();
  if (!rawFileName_.empty()) closing.rawSha256 = raw_.HexDigest();
  if (!decoyFileName_.empty()) closing.decoySha256 = decoy_.HexDigest();
  return journal_.Close(closing);
}

std::string SessionFiles::ErrorFileName() const { return errorFile_.substr(dataPath_.size()); }

SessionFiles::~SessionFiles() {
  static_cast<void>(End(journal::Ending::kInterrupted, std::uncaught_exceptions() > 0
                                                           ? "ended by a signal or a closed terminal"
                                                           : "ended before its close was written"));
}

pc::Result<std::unique_ptr<SessionFiles>> RecordSession(const Settings& settings, const Session& session, TestKind kind,
                                                        std::string_view sourceName) {
  std::unique_ptr<SessionFiles> files(new SessionFiles);
  std::string failedFile = settings.dataPath + std::string(kRecordFileName);
  pc::ErrorNumber error = pc::kNoError;
  study::Refusal refusal;
  {
    pc::FileLock lock;
    error = journal::LockDataDirectory(settings.dataPath, lock);
    if (error == pc::kNoError) refusal = StudyRefusal(settings, session, kind, sourceName);
    if (error == pc::kNoError && !refusal.Refused())
      error = files->Create(settings, session, kind, sourceName, failedFile);
    if (error != pc::kNoError) files->journal_.Abandon();
  }
  // The messages wait for a key: the lock is given back before them.
  if (refusal.Refused()) return RefusedByStudy(settings.colors, refusal);
  if (error == pc::kPermissionDenied) return InUse(settings.colors, error);
  if (error != pc::kNoError) return Failed(settings.colors, error, failedFile);
  return files;
}

void EndSession(const Palette& colors, SessionFiles& files, journal::Ending ending, std::string detail) {
  const pc::ErrorNumber journalError = files.End(ending, std::move(detail));
  if (files.error() != pc::kNoError) {
    WarnFileError(colors, files.error(), files.errorFile());
  } else if (journalError != pc::kNoError) {
    WarnFileError(colors, journalError, files.dataPath() + std::string(journal::kJournalFileName));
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

}  // namespace session
