// SPDX-License-Identifier: GPL-3.0-or-later
// Verification of a data directory against its journal.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "crypto/crypto.h"
#include "datafiles/datafiles.h"
#include "datafiles/testkinds.h"
#include "journal/flatjson.h"
#include "journal/journal.h"
#include "journal/station.h"
#include "platform/cp437.h"

using datafiles::CallsCards;
using datafiles::CardOfName;
using datafiles::FlipsCoins;
using datafiles::GetText;
using datafiles::kCardNames;
using datafiles::KindOfCode;
using datafiles::kRecClosingNotes;
using datafiles::kRecFileName;
using datafiles::kRecordFileName;
using datafiles::kRecSessionNumber;
using datafiles::kTestRecordLength;
using datafiles::RecordCount;
using datafiles::SessionDigits;
using datafiles::TestKind;

namespace journal {

namespace {

// Compares a data directory with the journal kept in it and gathers the differences as findings.
// VerifyDataDirectory drives the work: first the state of the journal file itself, then the hash
// chain, signatures and anchor over its lines, then the record, files, counts, commitments and
// calls of each session, and last the records that no session accounts for. The checks share one
// findings vector and append to it instead of stopping, so one damaged place does not hide the
// others. Lines and entries are parallel vectors, joined by index. Finding::IsDamage divides mere
// information from damage, and ExitStatus turns that into 0 or 1.
const std::string kJournal(kJournalFileName);
// A journal of exactly this size is still read, since the test is for a larger one. The finding
// prints the limit by shifting it right by 30 bits, so it has to stay a whole number of GiB.
constexpr std::uintmax_t kMaxJournalBytes = std::uintmax_t{1} << 30;

// Each test guards the one after it: the key is looked up only in an object, and the value is
// taken as text only if it is a string. A missing key and a value of another type both give the
// empty string, so a caller cannot tell them apart.
std::string TextOrEmpty(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// Takes a line number counted from 1; callers holding an index k pass k + 1.
std::string LineText(std::size_t k) { return "line " + std::to_string(k); }

// A station key as the journal announces it, and what it signed.
struct StationSeen {
  // The key as the entry holds it; findings and station lines show it through crypto::Hex.
  std::string publicKey;
  std::string host;
  // The line of the first announcement, counted from 1. A repeated announcement of the same key
  // does not move it.
  std::size_t firstLine = 0;
  // Entries whose signature held, the announcing entry among them; an untrusted key's entries are
  // counted too.
  std::size_t entries = 0;
};

// With no trusted keys given every key passes, so kUntrusted can arise only when the caller names
// some. The comparison is exact, so options.trusted must hold keys in the form of Entry::publicKey
// and not as the hex text that findings show.
bool Trusted(const VerifyOptions& options, const std::string& publicKey) {
  return options.trusted.empty() ||
         std::find(options.trusted.begin(), options.trusted.end(), publicKey) != options.trusted.end();
}

// The signature of one entry against the keys announced before it.
void CheckSignature(const Entry& e, const std::string& hostOfKey, std::size_t line, const VerifyOptions& options,
                    std::map<std::string, StationSeen>& keys, std::vector<Finding>& findings) {
  const std::string where = LineText(line);
  if (e.kind == Entry::Kind::kKey) {
    // try_emplace leaves an id that is already known untouched. Announcing the same key again is
    // therefore accepted and keeps the first host and line, while another key under that id is
    // reported and not checked further.
    const auto [it, added] = keys.try_emplace(e.keyId, StationSeen{e.publicKey, hostOfKey, line, 0});
    if (!added && it->second.publicKey != e.publicKey) {
      findings.push_back({Finding::Kind::kBadSignature, kJournal,
                          where + " announces a second key under the id " + e.keyId + " of line " +
                              std::to_string(it->second.firstLine)});
      return;
    }
  }
  // A key entry was put into the map just above, so it is found here too and its signature is
  // checked against the very key it announces.
  const auto it = keys.find(e.keyId);
  if (it == keys.end()) {
    findings.push_back({Finding::Kind::kBadSignature, kJournal,
                        where + " is signed by key " + e.keyId + ", which no entry announced"});
    return;
  }
  if (!SignatureHolds(e, it->second.publicKey)) {
    findings.push_back({Finding::Kind::kBadSignature, kJournal,
                        where + " does not match its signature: it was changed after it was signed"});
    return;
  }
  // Counted before the question of trust, so the station's total says how many signatures held,
  // whether or not the key is trusted.
  ++it->second.entries;
  if (!Trusted(options, it->second.publicKey)) {
    findings.push_back(
        {Finding::Kind::kUntrusted, kJournal,
         where + " is signed by station key " + crypto::Hex(it->second.publicKey) + ", which is not trusted"});
  }
}

// The chain and the signatures: every whole line an entry, each naming the
// hash of the line before it and signed by a key announced before it (no
// unsigned entry after the first signed one, none at all where keys are
// trusted); then the keys found.
void CheckChain(const std::vector<Line>& lines, const std::vector<Entry>& entries, const VerifyOptions& options,
                std::vector<Finding>& findings, std::vector<std::string>& stations) {
  // Keyed by key id, so the station lines at the end come out in the order of the ids and not of
  // their announcement.
  std::map<std::string, StationSeen> keys;
  bool signedBefore = false;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const Entry& e = entries[k];
    const std::string where = LineText(k + 1);
    // A line that gives no entry has no prev or signature to check. Its text still counts in the
    // chain, because the next line is compared with the hash of whatever stands here.
    if (e.kind == Entry::Kind::kNone) {
      findings.push_back(
          {lines[k].torn ? Finding::Kind::kTornEntry : Finding::Kind::kDamagedEntry, kJournal, where + " " + e.why});
      continue;
    }
    if (e.prev != crypto::Sha256Hex(k == 0 ? std::string() : lines[k - 1].text)) {
      findings.push_back({Finding::Kind::kBrokenChain, kJournal,
                          where + " does not follow the line before it: an entry was removed, changed or moved"});
    }
    // Unsigned entries pass only at the start of a journal and only while no trusted keys are
    // given. An unsigned key entry ends here as well, so it announces no key for later lines.
    if (e.signature.empty()) {
      if (signedBefore || !options.trusted.empty()) {
        findings.push_back({Finding::Kind::kUnsigned, kJournal,
                            where + (signedBefore ? " is unsigned, after signed entries" : " is unsigned")});
      }
      continue;
    }
    // Set before the signature is checked: a signature that fails still makes later unsigned
    // entries a finding.
    signedBefore = true;
    std::string host;
    // The host is taken from the line's own JSON and stays empty for entries that announce no key.
    if (e.kind == Entry::Kind::kKey) host = TextOrEmpty(ParseLine(lines[k].text), "host");
    CheckSignature(e, host, k + 1, options, keys, findings);
  }
  for (const auto& [id, station] : keys) {
    stations.push_back(crypto::Hex(station.publicKey) + (station.host.empty() ? "" : " (" + station.host + ")") +
                       ", announced in line " + std::to_string(station.firstLine) + ", signed " +
                       std::to_string(station.entries) + " entr" + (station.entries == 1 ? "y" : "ies"));
  }
}

// Looks for the one line whose hash the caller holds as the anchor. It may stand anywhere, so a
// journal that has grown since still passes. This also covers an entry at the end, whose hash no
// later line names. An empty anchor means no check, and an empty journal fails any other.
void CheckAnchor(const std::vector<Line>& lines, const std::vector<Entry>& entries, const std::string& anchor,
                 std::vector<Finding>& findings) {
  if (anchor.empty()) return;
  std::string wanted = anchor;
  // An anchor in capitals is accepted, as the computed hashes are in lower case. The lambda takes
  // unsigned char because tolower is undefined for negative values.
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A line that is no valid entry does not satisfy the anchor, even if its hash is equal.
    if (entries[k].kind != Entry::Kind::kNone && crypto::Sha256Hex(lines[k].text) == wanted) return;
  }
  findings.push_back({Finding::Kind::kAnchorGone, kJournal,
                      "holds no entry " + wanted + " (the anchor): that entry was changed or removed"});
}

// What the data directory and the station say of the journal file itself:
// a link or a special file in its place, or no journal (or another one)
// where this station wrote one. False when it is not to be read.
bool CheckJournalFile(std::string_view dataPath, std::vector<Finding>& findings) {
  const std::string name = pc::HostPath(std::string(dataPath) + kJournal);
  std::error_code ec;
  // symlink_status describes the link itself; status would follow it and report on its target. A
  // missing file is no finding here: it passes on as a journal without lines, which
  // CheckKnownJournal judges.
  const std::filesystem::file_status status = std::filesystem::symlink_status(name, ec);
  if (std::filesystem::is_symlink(status)) {
    findings.push_back({Finding::Kind::kJournalGone, kJournal, "is a symbolic link, not the journal"});
    return false;
  }
  // The exists test keeps a missing journal from being reported as a special file, since
  // is_regular_file is false for it too.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    findings.push_back({Finding::Kind::kJournalGone, kJournal, "is not a plain file (a directory, a FIFO, a device)"});
    return false;
  }
  // On failure file_size returns the largest value of its type, so a size that cannot be read is
  // refused here as well.
  if (std::filesystem::exists(status) && std::filesystem::file_size(name, ec) > kMaxJournalBytes) {
    findings.push_back({Finding::Kind::kJournalGone, kJournal,
                        "is larger than " + std::to_string(kMaxJournalBytes >> 30) + " GiB and is not read"});
    return false;
  }
  return true;
}

// Compares the journal with what KnownJournalsOf tells of this directory; with nothing known there
// is nothing to compare. The first line is enough to recognise a journal, because appending
// entries leaves it as it was.
void CheckKnownJournal(std::string_view dataPath, const std::vector<Line>& lines, std::vector<Finding>& findings) {
  const std::vector<KnownJournal> known = KnownJournalsOf(dataPath);
  if (known.empty()) return;
  const std::string since =
      " (this station wrote into it from record " + std::to_string(known.front().firstRecord) + ")";
  if (lines.empty()) {
    findings.push_back({Finding::Kind::kJournalGone, kJournal, "is missing or empty" + since});
  } else if (crypto::Sha256Hex(lines.front().text) != known.front().firstLineSha256) {
    findings.push_back(
        {Finding::Kind::kJournalGone, kJournal, "was replaced: its first line is not the one it began with" + since});
  }
}

struct RecordId {
  std::string fileName;     // UTF-8, as the journal names it
  std::string digits;       // the session number
  bool summarised = false;  // closing notes written (after the closing entry)
};
struct RecordIds {
  // Record n lies at index n - 1, so no record may be left out when this is filled, not even one
  // with empty fields.
  std::vector<RecordId> byNumber;  // from record 1
};

// A record file that does not exist gives an empty list, not an error. An error means that the
// file is there and could not be read, which the caller reports.
pc::Result<RecordIds> ReadRecords(std::string_view dataPath) {
  RecordIds ids;
  const std::string name = std::string(dataPath) + std::string(kRecordFileName);
  if (!pc::FileExists(name)) return ids;
  const pc::Result<std::string> read = pc::ReadWholeFile(name);
  if (!read) return read.error();
  const std::string& table = *read;
  const std::int32_t count = RecordCount(static_cast<std::int64_t>(table.size()), kTestRecordLength);
  for (std::int32_t k = 0; k < count; ++k) {
    // The view runs from this record to the end of the table, not just to the end of the record.
    // Its size therefore falls short of a field only near the end of the file, which is what the
    // test below relies on.
    const std::string_view record = std::string_view(table).substr(static_cast<std::size_t>(k) * kTestRecordLength);
    // The last record may be cut short.
    const std::string_view notes =
        record.size() > kRecClosingNotes.offset ? record.substr(kRecClosingNotes.offset, kRecClosingNotes.width) : "";
    // File names are converted to UTF-8 because RecordMatches compares them with the journal's.
    // Any byte other than NUL in the notes field marks the session as summarised.
    ids.byNumber.push_back({pc::Cp437ToUtf8(GetText(record, kRecFileName)), GetText(record, kRecSessionNumber),
                            notes.find_first_not_of('\0') != std::string_view::npos});
  }
  return ids;
}

// Tells whether the record an opening names still belongs to that session. File name and session
// number must both agree, so a record number now used by another session does not match. The range
// test comes before the index, and callers rely on true to mean that record - 1 is a valid index.
bool RecordMatches(const RecordIds& ids, const Opening& o) {
  if (o.record < 1 || static_cast<std::size_t>(o.record) > ids.byNumber.size()) return false;
  const RecordId& id = ids.byNumber[static_cast<std::size_t>(o.record) - 1];
  return id.fileName == o.trialFile && id.digits == SessionDigits(o.session);
}

// False when the file is gone or not as its session's close left it.
bool CheckFile(std::string_view dataPath, const std::string& fileName, const std::string& recorded,
               const std::string& trialFile, std::vector<Finding>& findings) {
  // Two names are in play: fileName is the file examined, trialFile the name the finding is listed
  // under. A changed raw-data file is thus reported with its session.
  const std::string name = std::string(dataPath) + FileOnDisk(dataPath, fileName);
  if (!pc::FileExists(name)) {
    findings.push_back({Finding::Kind::kFileChanged, trialFile, fileName + " is gone"});
    return false;
  }
  if (FileSha256(name) != recorded) {
    findings.push_back({Finding::Kind::kFileChanged, trialFile, fileName + " was changed after its session closed"});
    return false;
  }
  return true;
}

// A closing entry counts what its trial data file (as hashed) holds.
void CheckCounts(std::string_view dataPath, const Opening& o, const Closing& c, std::vector<Finding>& findings) {
  // CheckSession calls this only when the trial data file still has its recorded hash. A changed
  // file then gives one finding, and a difference here means that the closing entry itself
  // disagrees with the file.
  const auto [done, hits] = CountTrialFile(dataPath, o);
  if (done == c.done && hits == c.hits) return;
  findings.push_back({Finding::Kind::kCountsDiffer, o.trialFile,
                      "the closing entry counts " + std::to_string(c.done) + " done and " + std::to_string(c.hits) +
                          " hits, its trial data file holds " + std::to_string(done) + " and " + std::to_string(hits)});
}

// The card lines of a raw-data file: set, card, target's name, call's name.
struct CardLine {
  std::int32_t set = 0, card = 0;
  std::string target, call;
};

// A file that cannot be read gives no lines and no finding; CheckFile has already looked at the
// same file. Lines that do not begin with two numbers and two words are skipped, and further
// columns are ignored: "1 7 X Y" gives set 1, card 7, target X and call Y.
std::vector<CardLine> ReadCardLines(std::string_view dataPath, const std::string& rawFile) {
  std::vector<CardLine> lines;
  if (rawFile.empty()) return lines;
  const pc::Result<std::string> contents = pc::ReadWholeFile(std::string(dataPath) + FileOnDisk(dataPath, rawFile));
  if (!contents) return lines;
  std::istringstream in(*contents);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    CardLine line;
    if (fields >> line.set >> line.card >> line.target >> line.call) lines.push_back(line);
  }
  return lines;
}

// One digit from 1 to 5 for each of 25 cards. CheckCommitments indexes the text by card number and
// kCardNames by the digit, so this test keeps both in range.
bool IsTargetDigits(const std::string& targets) {
  if (targets.size() != 25) return false;
  for (const char c : targets)
    if (c < '1' || c > '5') return false;
  return true;
}

void Broken(std::vector<Finding>& findings, const Opening& o, std::string text) {
  findings.push_back({Finding::Kind::kCommitmentBroken, o.trialFile, std::move(text)});
}

// Every revealed set against the commitment made before it and against the
// targets its raw data name; every committed set revealed.
void CheckCommitments(const SessionEntries& s, const std::vector<CardLine>& raw, std::vector<Finding>& findings) {
  // Needs s.closing to be set; CheckSession returns before this call when a session has no closing
  // entry.
  const Opening& o = s.opening;
  std::map<std::int32_t, std::string> committed(s.commits.begin(), s.commits.end());
  // Holds only sets whose targets matched their commitment, so the raw data are compared with
  // proven targets alone.
  std::map<std::int32_t, std::string> revealed;
  // Sets already found broken, so that the second loop does not also call them unrevealed.
  std::set<std::int32_t> reported;
  for (const Commitment& c : s.closing->commitments) {
    const std::string set = "set " + std::to_string(c.set);
    const auto it = committed.find(c.set);
    // The digits are tested before the hash, so targets that match a commitment but are not 25
    // digits from 1 to 5 are broken too.
    if (it == committed.end()) {
      Broken(findings, o, set + " is revealed without a commitment before it");
    } else if (!IsTargetDigits(c.targets) || CommitmentSha256(c) != it->second) {
      Broken(findings, o, set + ": the revealed targets are not the ones committed before the set");
      reported.insert(c.set);
    } else {
      revealed[c.set] = c.targets;
    }
  }
  for (const auto& [set, hash] : committed) {
    if (revealed.count(set) != 0 || reported.count(set) != 0) continue;
    // An interrupted session had no chance to reveal its last set, so this finding is not damage.
    // After any other ending an unrevealed set is.
    if (s.closing->ended == Ending::kInterrupted) {
      findings.push_back({Finding::Kind::kNotRevealed, o.trialFile,
                          "set " + std::to_string(set) + " was committed and, the session interrupted, not revealed"});
    } else {
      Broken(findings, o, "set " + std::to_string(set) + " was committed and never revealed");
    }
  }
  for (const CardLine& line : raw) {
    const auto it = revealed.find(line.set);
    // Sets without proven targets were dealt with above. A card number outside 1 to 25 would index
    // beyond the 25 digits.
    if (it == revealed.end() || line.card < 1 || line.card > 25) continue;
    // For targets beginning "314", card 2 reads index 1, the character '1', and gives card number
    // 1.
    const int committedCard = it->second[static_cast<std::size_t>(line.card) - 1] - '0';
    if (CardOfName(line.target) != committedCard) {
      Broken(findings, o,
             "set " + std::to_string(line.set) + " card " + std::to_string(line.card) + ": the raw data's target " +
                 line.target + " is not the committed " +
                 std::string(kCardNames[static_cast<std::size_t>(committedCard)]));
    }
  }
}

// Each card of the raw data against the call journalled before its target
// was drawn (Precognition).
void CheckCalls(const SessionEntries& s, const std::vector<CardLine>& raw, std::vector<Finding>& findings) {
  // A session that journalled no calls has nothing to compare here. Without this return each of
  // its raw-data cards would be reported as lacking a call.
  if (s.calls.empty()) return;
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> calls;
  // emplace keeps the first call for a set and card, so a later entry for the same card cannot
  // replace it.
  for (const Call& c : s.calls) calls.emplace(std::make_pair(c.set, c.card), c.call);
  // The search goes from the raw data to the journal; a journalled call without a raw-data line
  // gives no finding.
  for (const CardLine& line : raw) {
    const std::string card = "set " + std::to_string(line.set) + " card " + std::to_string(line.card);
    const auto it = calls.find({line.set, line.card});
    if (it == calls.end()) {
      Broken(findings, s.opening, card + ": no call was journalled before its target");
    } else if (it->second != line.call) {
      Broken(findings, s.opening, card + ": the raw data's call " + line.call + " is not the journalled " + it->second);
    }
  }
}

// Gives text such as "40 of 100 trials" for a test that flips coins and "3 of 10 sets" for others,
// an unknown test code included.
std::string Progress(const Opening& o, const Closing& c) {
  const std::optional<TestKind> kind = KindOfCode(o.test);
  return std::to_string(c.done) + " of " + std::to_string(o.planned) +
         (kind && FlipsCoins(*kind) ? " trials" : " sets");
}

// Checks one session in two stages. The record is looked at in any case; files, counts,
// commitments and calls need the closing entry, which holds the hashes and revealed targets they
// are compared with.
void CheckSession(std::string_view dataPath, const SessionEntries& s, const RecordIds& ids,
                  std::vector<Finding>& findings) {
  const Opening& o = s.opening;
  if (!RecordMatches(ids, o)) {
    findings.push_back({Finding::Kind::kRecordGone, o.trialFile,
                        "record " + std::to_string(o.record) + " of " + std::string(kRecordFileName) + " is gone"});
  }
  if (!s.closing) {
    // The card tests and psychokinesis write the record's closing notes
    // after the closing entry.
    const bool summarised =
        RecordMatches(ids, o) && o.test != "BL" && ids.byNumber[static_cast<std::size_t>(o.record) - 1].summarised;
    // RecordMatches stands first in the condition above because it guards the index record - 1. A
    // "BL" session never counts as summarised, so without a closing entry it is reported as still
    // open whatever its notes hold.
    if (summarised) {
      findings.push_back(
          {Finding::Kind::kClosingGone, o.trialFile,
           "record " + std::to_string(o.record) + " holds the session's closing notes, but its closing entry is gone"});
    } else {
      findings.push_back(
          {Finding::Kind::kStillOpen, o.trialFile, "opened " + o.time + " and not closed (running, or interrupted)"});
    }
    return;
  }
  const Closing& c = *s.closing;
  if (CheckFile(dataPath, o.trialFile, c.trialSha256, o.trialFile, findings)) CheckCounts(dataPath, o, c, findings);
  // An empty name means that the session has no such file. The result is not used: the raw-data
  // cards are compared below even if the file's hash differs, which can show the very cards that
  // changed.
  if (!o.rawFile.empty()) CheckFile(dataPath, o.rawFile, c.rawSha256, o.trialFile, findings);
  if (!o.decoyFile.empty()) CheckFile(dataPath, o.decoyFile, c.decoySha256, o.trialFile, findings);
  const std::optional<TestKind> kind = KindOfCode(o.test);
  // For tests that do not call cards this stays empty, and CheckCommitments then compares only
  // commitments with reveals.
  const std::vector<CardLine> raw =
      kind && CallsCards(*kind) ? ReadCardLines(dataPath, o.rawFile) : std::vector<CardLine>();
  CheckCommitments(s, raw, findings);
  CheckCalls(s, raw, findings);
  const std::string ended =
      EndingName(c.ended) + (c.detail.empty() ? "" : " (" + c.detail + ")") + ", " + Progress(o, c);
  // A completed session adds no finding of its own. The two kinds used here inform and are not
  // damage.
  if (c.ended == Ending::kInterrupted) {
    findings.push_back({Finding::Kind::kInterrupted, o.trialFile, ended});
  } else if (c.ended != Ending::kCompleted) {
    findings.push_back({Finding::Kind::kEndedEarly, o.trialFile, ended});
  }
}

}  // namespace

// A kind that is not listed counts as information, so a new kind of damage must be added here to
// affect ExitStatus and the DAMAGED mark.
bool Finding::IsDamage() const {
  switch (kind) {
    case Kind::kBrokenChain:
    case Kind::kTornEntry:
    case Kind::kDamagedEntry:
    case Kind::kFileChanged:
    case Kind::kRecordGone:
    case Kind::kBadSignature:
    case Kind::kUnsigned:
    case Kind::kUntrusted:
    case Kind::kAnchorGone:
    case Kind::kJournalGone:
    case Kind::kCountsDiffer:
    case Kind::kRecordGap:
    case Kind::kClosingGone:
    case Kind::kCommitmentBroken:
    case Kind::kStudyBroken: return true;
    default: return false;
  }
}

// Findings that only inform, such as a session still open, leave the status at 0.
int Verification::ExitStatus() const {
  for (const Finding& f : findings)
    if (f.IsDamage()) return 1;
  return 0;
}

std::string FindingLine(const Finding& finding) {
  return finding.file + ": " + (finding.IsDamage() ? "DAMAGED: " : "") + finding.text;
}

namespace {

// Records without entries: damage where they lie among journalled records;
// older ones were recorded before the journal, newer ones perhaps by
// another program.
void CheckUnjournalled(const RecordIds& ids, const std::set<std::int32_t>& journalled, std::vector<Finding>& findings) {
  // The set is ordered, so its ends are the lowest and highest journalled records. With 3, 4 and 7
  // journalled out of 8, records 5 and 6 are gaps, while 1, 2 and 8 are merely not journalled.
  // With none journalled both bounds are 0 and no record can be a gap.
  const std::int32_t from = journalled.empty() ? 0 : *journalled.begin();
  const std::int32_t last = journalled.empty() ? 0 : *journalled.rbegin();
  for (std::size_t k = 0; k < ids.byNumber.size(); ++k) {
    const auto record = static_cast<std::int32_t>(k + 1);
    if (journalled.count(record) != 0) continue;
    const std::string name = "record " + std::to_string(record);
    if (record > from && record < last) {
      findings.push_back({Finding::Kind::kRecordGap, ids.byNumber[k].fileName,
                          name + " has no journal entry, though sessions around it have: its entries were removed"});
    } else {
      findings.push_back({Finding::Kind::kNotJournalled, ids.byNumber[k].fileName,
                          name + " has no journal entry (recorded before the journal, or by another program)"});
    }
  }
}

}  // namespace

Verification VerifyDataDirectory(std::string_view dataPath, const VerifyOptions& options) {
  Verification v;
  std::vector<Line> lines;
  // When the journal is refused, lines stays empty and the checks go on: a given anchor is
  // reported as gone and the records as not journalled.
  if (CheckJournalFile(dataPath, v.findings)) {
    pc::Result<std::vector<Line>> read = ReadLines(dataPath);
    if (!read) {
      v.findings.push_back({Finding::Kind::kDamagedEntry, kJournal, "cannot be read"});
      // Stops here because going on without lines would blame the records and the anchor for a
      // journal that merely could not be read.
      return v;
    }
    lines = std::move(*read);
    CheckKnownJournal(dataPath, lines, v.findings);
  }
  // One entry for each line, in the same order; CheckChain and CheckAnchor index both with the
  // same k.
  const std::vector<Entry> entries = EntriesOf(lines);
  CheckChain(lines, entries, options, v.findings, v.stations);
  CheckAnchor(lines, entries, options.anchor, v.findings);
  const pc::Result<RecordIds> records = ReadRecords(dataPath);
  if (!records) v.findings.push_back({Finding::Kind::kRecordGone, std::string(kRecordFileName), "cannot be read"});
  // If the record file could not be read the list is empty, and each session then reports its
  // record as gone too.
  const RecordIds ids = records.value_or({});
  std::set<std::int32_t> journalled;
  for (const SessionEntries& s : SessionsOf(entries)) {
    CheckSession(dataPath, s, ids, v.findings);
    // Only a record that still matches its session counts as journalled. One taken over by another
    // session is left for CheckUnjournalled to report under the name it now holds.
    if (RecordMatches(ids, s.opening)) journalled.insert(s.opening.record);
  }
  CheckUnjournalled(ids, journalled, v.findings);
  return v;
}

}  // namespace journal
