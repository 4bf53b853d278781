// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module READY (the session)
// The session model, the study plan it runs under, the preparation screen
// and the Telepathy reminder, and the recording of a session: its record,
// its files and its journal entries, shared by the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "datafiles/testkinds.h"
#include "journal/journal.h"
#include "platform/files.h"
#include "random/random.h"
#include "values/colors.h"

namespace session {

// The sealed study a session runs under (vsptest3 --study): its id and
// protocol hash go into the journal's opening entry; the subject form
// offers its sets or trials and takes only its subjects. An empty id: the
// session belongs to no study.
struct StudyPlan {
  std::string id, protocolSha256;
  std::vector<std::string> subjects;  // file codes in capitals; empty for any
  std::int16_t trials = 0;
  std::string unit;  // "sets" or "trials"
};

// The session the operator is running: who is tested, when, for how many
// sets or trials, with the operator's notes. The subject selection fills
// it and keeps it for the next session (the form offers its values again);
// the tests number its sets or trials.
struct Session {
  std::string subjectName;      // 35 characters
  std::string subjectCode;      // 3 characters
  std::int32_t testDate = 0;    // day number
  std::string testTime;         // "HH:MM"
  std::int16_t trialCount = 0;  // sets of the card tests, trials of the others
  std::string notes;            // 65 characters
  std::int32_t testNumber = 0;  // the set or trial under way
  StudyPlan study;              // set only while a study's session is chosen and run
};

class SessionFiles;

// Numbers the session, appends its record and opens its files; the
// session's files, or the error number (the message area shows its text
// and the caller ends the test).
//
// A session number whose trial data or raw-data file already exists in the
// data directory (the counter came round again) is passed over: the counter
// moves on to the next number whose files are both free.
//
// Numbering, creating the files, appending the record and the journal's
// opening entry happen under the data directory's lock; a lock another
// station keeps for more than a few seconds leaves everything untouched
// and says so in the message area. The journal (and the station's key) is
// made ready before anything else: a journal that cannot be written
// leaves the counter, the record table and the data directory as they were.
//
// A session under a study is checked against the study's state again under
// that lock; when the study no longer takes it (stopped, complete or full
// since the test was chosen) nothing is recorded and the message area says
// why.
[[nodiscard]] pc::Result<std::unique_ptr<SessionFiles>> RecordSession(const datafiles::Settings& settings,
                                                                      const Session& session, datafiles::TestKind kind,
                                                                      std::string_view sourceName = "classic");

// The open output files of a recorded session, made by RecordSession alone.
// Trial data lines go to the operating system as they are written;
// raw-data lines are collected and handed over at the latest when FlushRaw
// is called (end of a card or trial) and when the session closes. They and
// the decoy file are hashed as their bytes are handed over, for the
// journal's closing entry. The first file error met stops all writing and
// is kept, with its file, for the session's end.
//
// The session also owns its record number in VTRECORD.TBL and its journal
// entries. End closes it explicitly: the files, then the journal's closing
// entry with the ending and the counts. A session dropped without End (the
// program ended under it) is closed by the destructor, journalled as
// interrupted: "ended by a signal or a closed terminal" while an exception
// (the program's end) unwinds, "ended before its close was written"
// otherwise; a destructor has no one to tell that the journal could not
// be written, and the next start closes what it left open.
class SessionFiles {
 public:
  SessionFiles(const SessionFiles&) = delete;
  SessionFiles& operator=(const SessionFiles&) = delete;
  ~SessionFiles();

  std::int16_t number() const { return number_; }
  std::int32_t record() const { return record_; }  // the record RecordSession appended
  const std::string& dataPath() const { return dataPath_; }
  const std::string& trialFileName() const { return trialFileName_; }  // dataPath + the 12-character name
  bool RecordsRawData() const { return rawOpen_; }
  // Whether the journal holds the session's opening and not yet its closing.
  bool Journalled() const { return journal_.IsOpen(); }

  void WriteTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                      std::int32_t f6);
  void WriteRawText(std::string_view text);
  // Hands raw-data text to the operating system at once, after what was
  // collected before it.
  void WriteRawNow(std::string_view text);
  void FlushRaw();
  // Writes lines of the decoy file (see DecoyLines).
  void WriteDecoyText(std::string_view text);
  // Journals a set's commitment before its first call, a call before its
  // target is drawn; false, with the journal's error kept as the session's
  // first, when the journal cannot take it.
  bool Commit(const journal::Commitment& commitment);
  bool JournalCall(const journal::Call& call);
  // The matches so far, kept by the test for the closing entry.
  void SetHits(std::int32_t hits) { hits_ = hits; }
  void AddHits(std::int32_t hits) { hits_ += hits; }

  // The first file error met (kNoError when none) and its file.
  pc::ErrorNumber error() const { return error_; }
  const std::string& errorFile() const { return errorFile_; }
  // The name of the file of the first error, without the data directory.
  std::string ErrorFileName() const;

  // Closes the files; the session stays open in the journal until End.
  void Close();
  // Closes the files and writes the journal's closing entry; the journal's
  // error (kNoError when written, or when the session is closed already).
  [[nodiscard]] pc::ErrorNumber End(journal::Ending ending, std::string detail);

 private:
  SessionFiles() = default;
  friend pc::Result<std::unique_ptr<SessionFiles>> RecordSession(const datafiles::Settings&, const Session&,
                                                                 datafiles::TestKind, std::string_view);
  pc::ErrorNumber Create(const datafiles::Settings& settings, const Session& session, datafiles::TestKind kind,
                         std::string_view sourceName, std::string& failedFile);
  void Fail(pc::ErrorNumber error, const std::string& file);

  std::string dataPath_;
  std::int16_t number_ = 0;
  std::int32_t record_ = 0;
  std::string trialFileName_;
  std::string rawFileName_;  // dataPath + the raw-data name, when recorded
  journal::HashedFile trial_;
  journal::HashedFile raw_{true};  // the bulk of the bytes: hashed on a thread of its own
  bool rawOpen_ = false;
  std::string rawBuffer_;
  std::string decoyFileName_;  // dataPath + the decoy file's name, when the session has decoys
  journal::HashedFile decoy_;
  pc::ErrorNumber error_ = pc::kNoError;
  std::string errorFile_;
  std::int32_t trialLines_ = 0;  // sets or trials with their line written
  std::int32_t hits_ = 0;
  journal::Writer journal_;
};

// The preparation screen (the reminder for the Telepathy test), the
// session's test number set to 1; false when the operator stopped the
// session there with Esc.
bool PrepareScreen(const values::Palette& colors, Session& session);
bool ShowReminder(const values::Palette& colors, Session& session);
// Ends a session: its closing entry, then the first file error met (the
// session's own, else the journal's) in the message area.
void EndSession(const values::Palette& colors, SessionFiles& files, journal::Ending ending, std::string detail);
// The message area after the random source failed (the session is over):
// the failure, and the source's name on the second line.
void WarnSourceFailure(const values::Palette& colors, const rnd::Source& source, const rnd::SourceChoice& choice);
// Opens the session's random source; null, with the reason in the message
// area, when it cannot be had (nothing is recorded then). A true source
// passes its start-up test first, once in the program run; a source that
// fails it is refused with the test and the source named.
std::unique_ptr<rnd::Source> OpenSessionSource(const values::Palette& colors, rnd::RunSource& run);

}  // namespace session
