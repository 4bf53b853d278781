// SPDX-License-Identifier: GPL-3.0-or-later
// The session journal VTJOURNL.LOG in the data directory: one JSON line per
// entry, each carrying the SHA-256 of the line before it, an opening entry
// before a session's first card or trial and a closing entry when it ends.
// Every entry is signed with its station's key (journal/station.h), which
// an entry of its own announces the first time the station writes there.
// Appends happen under the data directory's lock, the one that also guards
// numbering a session and appending its record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto.h"
#include "journal/flatjson.h"
#include "platform/files.h"

namespace journal {

inline constexpr std::string_view kJournalFileName = "VTJOURNL.LOG";

// SHA-256 of a file's contents; an empty text when the file cannot be read.
std::string FileSha256(std::string_view name);

// A session's output file whose SHA-256 is taken of the bytes as they are
// handed to the file, so that the journal records what the program wrote
// and the file is never read back for it. With hashInBackground the bytes
// are hashed on a thread of the file's own while the writing goes on
// (for the raw data, the bulk of a session's bytes).
class HashedFile {
 public:
  explicit HashedFile(bool hashInBackground = false);
  ~HashedFile();
  HashedFile(const HashedFile&) = delete;
  HashedFile& operator=(const HashedFile&) = delete;

  [[nodiscard]] pc::ErrorNumber Open(std::string_view name, pc::File::Mode mode);
  bool IsOpen() const { return file_.IsOpen(); }
  // pc::File::Write; a failed write may leave part of the text in the
  // file, so the digest is given up from then on.
  [[nodiscard]] pc::ErrorNumber Write(std::string_view text);
  void Close() { file_.Close(); }
  // The lower-case hex SHA-256 of everything written; empty when a write
  // failed or nothing was opened.
  std::string HexDigest();

 private:
  class Background;
  pc::File file_;
  crypto::Sha256 hash_;
  bool hashInBackground_;
  std::unique_ptr<Background> background_;
  bool opened_ = false, failed_ = false;
};

// Takes the data directory's lock (on VTRECORD.TBL), waiting a few seconds
// for another station to finish; kPermissionDenied when it does not. The
// lock is the caller's object (a lock cannot be moved), held until it
// releases it or goes.
[[nodiscard]] pc::ErrorNumber LockDataDirectory(std::string_view dataPath, pc::FileLock& lock);

enum class Ending { kCompleted, kStopped, kInterrupted, kFileError, kSourceFailure, kLinkLost };
// "completed", "stopped", "interrupted", "file-error", "source-failure",
// "link-lost" (the sender's station of a Telepathy session was lost).
std::string EndingName(Ending ending);
std::optional<Ending> EndingFromName(std::string_view name);

// The texts of an entry are code page 437 bytes where a session writes it
// and UTF-8 where the journal is read back (as the journal holds them).
struct Opening {
  std::string test;  // "CL", "PC", "TL", "KN" or "BL"
  std::string subjectCode;
  std::string subjectName;
  std::int16_t session = 0;
  std::int32_t record = 0;         // the session's record number in VTRECORD.TBL
  std::string trialFile;           // file names without the directory
  std::string rawFile;             // empty when raw data are not recorded
  std::string decoyFile;           // empty for a session without decoys (a baseline run)
  std::int32_t planned = 0;        // sets or trials
  std::int32_t flipsPerTrial = 0;  // 0 for the card tests
  std::string source;              // "classic", "system", "device:PATH"
  std::string time;                // set when the entry is written
  std::string study;               // the sealed study it runs under, empty for none
  std::string protocolSha256;      // that study's protocol hash, with study
};

// A set's 25 targets fixed before its first call. The "commit" entry
// before the set holds the SHA-256 (hex) of the 16 salt bytes followed by
// the targets as 25 digits 1 (Cross) to 5 (Circle); the closing entry
// reveals the salt (hex) and the digits.
struct Commitment {
  std::int32_t set = 0;
  std::string salt;     // 32 hex digits
  std::string targets;  // 25 digits
};
inline constexpr std::size_t kCommitmentSaltBytes = 16;
// A commitment to the targets with a fresh salt from the strong generator.
Commitment NewCommitment(std::int32_t set, std::string targets);
// Its SHA-256 in hex; empty for a salt that is not hex.
std::string CommitmentSha256(const Commitment& commitment);

// A Precognition call, journalled before its target is drawn.
struct Call {
  std::int32_t set = 0;
  std::int32_t card = 0;
  std::string call;  // the card's name
};

struct Closing {
  std::int32_t done = 0;  // sets or trials with their line in the trial data file
  std::int32_t hits = 0;
  Ending ended = Ending::kCompleted;
  std::string detail;  // "after set 2", the failed health test, ...
  std::string trialSha256;
  std::string rawSha256;                // empty when there is no raw-data file
  std::string decoySha256;              // empty when there is no decoy file
  std::vector<Commitment> commitments;  // the sets' salts and targets, revealed
  std::string time;
};

// The name on disk of a file an entry read back names: the journal holds
// names in UTF-8, the data directory in code page 437 bytes.
std::string FileOnDisk(std::string_view dataPath, const std::string& name);

// One journal line as it was read: its text without the line end, and
// whether the line end was missing (a torn last line).
struct Line {
  std::string text;
  bool torn = false;
};
// The journal's lines; none when there is no journal.
[[nodiscard]] pc::Result<std::vector<Line>> ReadLines(std::string_view dataPath);
// The lines from the byte offset on (the start of a line) to the end.
[[nodiscard]] pc::Result<std::vector<Line>> ReadLinesFrom(std::string_view dataPath, std::int64_t offset);

// One line as every reader of the journal takes it: an entry (a key
// announcement, an opening, a closing, or a kind this reader does not
// know, which still is an entry) or not an entry at all, and why. A line
// is an entry when it is whole and a JSON object with the texts "prev" and
// "entry"; a signed one also has "key" (the signing key's id) and ends in
// the member "sig", the signature of the line without that member.
struct Entry {
  enum class Kind { kNone, kKey, kOpening, kClosing, kCommit, kCall, kOther };
  Kind kind = Kind::kNone;
  std::string why;  // for kNone
  std::string prev;
  std::string keyId;       // empty when unsigned
  std::string signature;   // 64 bytes, empty when unsigned
  std::string signedText;  // the bytes the signature covers
  std::string publicKey;   // 32 bytes, of a key announcement
  Opening opening;         // of an opening
  Closing closing;         // of a closing, with the session it closes:
  std::int32_t record = 0;
  std::string trialFile;
  std::int32_t set = 0;  // of a commitment (with its SHA-256) or a call
  std::string commitment;
  Call call;  // of a call
};
Entry ReadEntry(const Line& line);
std::vector<Entry> EntriesOf(const std::vector<Line>& lines);
// Whether an entry's signature is the key's over its text.
bool SignatureHolds(const Entry& entry, std::string_view publicKey);

// One session as the journal holds it: its opening, its closing once
// written, and the commitments and calls between them.
struct SessionEntries {
  Opening opening;
  std::optional<Closing> closing;
  // The "commit" entries (set, SHA-256) and "call" entries, in journal order.
  std::vector<std::pair<std::int32_t, std::string>> commits;
  std::vector<Call> calls;
  std::size_t openLine = 0;  // index of its opening entry among the lines
};
// The sessions of the journal's whole entries, in the order they opened.
std::vector<SessionEntries> SessionsOf(const std::vector<Line>& lines);
std::vector<SessionEntries> SessionsOf(std::vector<Entry> entries);

// An entry of a kind that is not a session's (a study's seal or look), as
// read: the index of its line and its members.
struct OtherEntry {
  std::size_t line = 0;
  Json members;
};
// The whole entries whose "entry" member is kind, in journal order.
std::vector<OtherEntry> EntriesOfKind(const std::vector<Line>& lines, std::string_view kind);

// Appends an entry of a kind of its own, signed as every entry is: its
// members after the hash of the line before it, then its time. The caller
// holds the data directory's lock (and checked under it what the entry
// depends on). Gives the hash of the entry's line as written, the one the
// next entry will carry.
[[nodiscard]] pc::Result<std::string> AppendEntryLocked(std::string_view dataPath, Json members);

// The journal's head: the SHA-256 of its last line and that entry's
// signature (hex), for publishing; a journal that has since lost or
// changed that entry no longer verifies against it.
struct Anchor {
  std::string sha256;
  std::string signature;
  std::string keyId;
};
// The reason instead when the journal has no signed last entry.
[[nodiscard]] pc::TextResult<Anchor> HeadAnchor(std::string_view dataPath);

// A session in progress, as its station holds it: the opening entry is in
// the journal and a mark (a lock of its own in the journal) says that the
// station is alive. The mark goes when the session closes or the process
// ends, so that the next start can tell an interrupted session from one
// that another station is still running.
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Before anything of a session is written (the caller holds the data
  // directory's lock): the station's key is had, the journal opens for
  // writing and the mark of the session's record is taken. kPermissionDenied
  // when another station holds that mark; `file` names the file of an
  // error (the key's or the journal's), which the operator is shown.
  [[nodiscard]] pc::ErrorNumber Prepare(std::string_view dataPath, std::int32_t record, std::string& file);
  // Gives up a prepared session that could not be recorded: the mark goes,
  // and a journal Prepare made that is still empty goes with it.
  void Abandon();
  // Writes the opening entry (the caller holds the data directory's lock)
  // and flushes the journal to the disk; prepares first when Prepare was
  // not called.
  [[nodiscard]] pc::ErrorNumber Open(std::string_view dataPath, Opening opening);
  bool IsOpen() const { return opened_; }
  const Opening& opening() const { return opening_; }
  // Journals a set's commitment before its first call; the closing entry
  // reveals it.
  [[nodiscard]] pc::ErrorNumber Commit(const Commitment& commitment);
  // Journals a call before its target is drawn.
  [[nodiscard]] pc::ErrorNumber JournalCall(const Call& call);
  // Writes the closing entry under the data directory's lock, with the
  // hashes of the session's files that closing holds (those taken as the
  // files were written), the others taken of the files as they now are, and
  // flushes the journal.
  [[nodiscard]] pc::ErrorNumber Close(Closing closing);

 private:
  pc::ErrorNumber Append(std::string_view kind, const std::vector<std::pair<std::string, std::string>>& texts,
                         const std::vector<std::pair<std::string, std::int32_t>>& numbers);

  std::string dataPath_;
  Opening opening_;
  std::vector<Commitment> commitments_;
  pc::FileLock mark_;
  bool opened_ = false;   // the opening entry is written, the closing one not yet
  bool created_ = false;  // Prepare made the journal
};

// The sender's station's own entries of a Telepathy session whose subject
// is at another station: "sender-open" when the session starts, with the
// session number the subject's station gave it, and "sender-close" when it
// ends. Each takes the data directory's lock.
struct SenderOpening {
  std::int32_t session = 0;
  std::string receiver;  // the subject's station's address
  std::int32_t sets = 0;
  std::int32_t seconds = 0;  // how long each card is shown
};
struct SenderClosing {
  std::int32_t session = 0;
  std::int32_t cardsShown = 0;
  std::string ended;  // "completed", "stopped", "link-lost"
  std::string detail;
};
[[nodiscard]] pc::ErrorNumber JournalSenderOpening(std::string_view dataPath, const SenderOpening& opening);
[[nodiscard]] pc::ErrorNumber JournalSenderClosing(std::string_view dataPath, const SenderClosing& closing);

// Where the journal's settled part ends: every session opened before that
// offset was closed before it, so that closing the interrupted sessions
// needs to read only what follows. The hash of the line that ends there
// vouches for it: a journal cut or rewritten no longer holds that line
// there, and is read in full again. Kept in VTJOURNL.CHK beside the
// journal, one line: the offset, a blank and the hash.
inline constexpr std::string_view kCheckpointFileName = "VTJOURNL.CHK";
struct Checkpoint {
  std::int64_t offset = 0;  // just past a line end
  std::string lineSha256;   // lower-case hex SHA-256 of the line ending there, without its line end
  bool operator==(const Checkpoint&) const = default;
};
std::string CheckpointText(const Checkpoint& checkpoint);
// The checkpoint a file's text holds; nothing for any text but CheckpointText's.
std::optional<Checkpoint> ParseCheckpoint(std::string_view text);
// The sets or trials with their line in a session's trial data file and
// the hits they hold, counted from the file (0 when it cannot be read).
struct TrialCount {
  std::int32_t done = 0;
  std::int32_t hits = 0;
};
TrialCount CountTrialFile(std::string_view dataPath, const Opening& opening);

// Closes every session whose opening entry has no closing one and whose
// station is gone, as interrupted, with the hashes of what its files hold.
// Gives how many were closed. Reads the journal from its checkpoint on
// when the journal vouches for it, and moves the checkpoint to the end of
// the part now settled; what it finds is what reading the whole journal
// finds.
[[nodiscard]] pc::Result<int> CloseInterruptedSessions(std::string_view dataPath);

// ---- Verification ---------------------------------------------------------

struct Finding {
  enum class Kind {
    kBrokenChain,       // an entry's previous-line hash does not match
    kTornEntry,         // a last line without its line end
    kDamagedEntry,      // a line that is not a journal entry
    kFileChanged,       // a file differs from the hash recorded at its close
    kRecordGone,        // the session's record is not in VTRECORD.TBL
    kNotJournalled,     // a record without journal entries
    kEndedEarly,        // stopped, ended by a file error or the random source
    kInterrupted,       // interrupted, closed at a later start
    kStillOpen,         // an opening entry with no closing one yet
    kBadSignature,      // an entry whose signature fails, or names no announced key
    kUnsigned,          // an unsigned entry after a signed one, or where keys are trusted
    kUntrusted,         // an entry signed by a station not trusted
    kAnchorGone,        // the anchored entry is no longer in the journal
    kJournalGone,       // the journal is missing, replaced or not a plain file
    kCountsDiffer,      // a closing's done or hits differ from its trial data file
    kRecordGap,         // a record without entries among journalled records
    kClosingGone,       // a record's summary is complete but its session never closed
    kCommitmentBroken,  // a revealed set differs from its commitment or from the raw data
    kNotRevealed,       // a committed set the session never revealed (it was interrupted)
    kStudyBroken,       // a study entry against its seal or its plan
  };
  Kind kind;
  std::string file;  // the session's trial data file name, or the journal's
  std::string text;
  bool IsDamage() const;
};

struct Verification {
  std::vector<Finding> findings;
  // The station keys the journal announces, one line each: the key, its
  // host, the line announcing it and how many entries it signed.
  std::vector<std::string> stations;
  // 1 when the journal or the data were tampered with or damaged, else 0.
  int ExitStatus() const;
};

// Public keys a verification trusts: one a line, 64 hex digits, then
// anything (a host name); blank lines and lines starting with '#' are
// skipped. Gives them (32 bytes each), or the reason for a line that is
// neither.
[[nodiscard]] pc::TextResult<std::vector<std::string>> ReadTrustedKeys(std::string_view text);

struct VerifyOptions {
  // Public keys (32 bytes each) of the stations trusted; empty trusts
  // every key the journal announces.
  std::vector<std::string> trusted;
  // The SHA-256 (hex) of an entry the journal must still hold.
  std::string anchor;
};

// Checks the chain, every signature, every closed session's files against
// their hashes and counts, every entry's record, every revealed set
// against its commitment and the raw data's targets, and every journalled
// call against the raw data's; lists the stations' keys and the sessions
// that are not journalled, ended early or were interrupted.
Verification VerifyDataDirectory(std::string_view dataPath, const VerifyOptions& options = {});
// One line of the verification's listing.
std::string FindingLine(const Finding& finding);

}  // namespace journal
