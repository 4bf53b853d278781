// SPDX-License-Identifier: GPL-3.0-or-later
// Writing and reading the session journal.
#include "journal/journal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "crypto/crypto.h"
#include "datafiles/datafiles.h"
#include "datafiles/testkinds.h"
#include "journal/flatjson.h"
#include "journal/station.h"
#include "platform/cp437.h"
#include "platform/host.h"

using datafiles::KindOfCode;
using datafiles::kLockWaitMilliseconds;
using datafiles::kRecordFileName;
using datafiles::ParseTrialLine;
using datafiles::TestKind;
using datafiles::TrialLine;

namespace journal {

namespace {

// The marks of sessions in progress lie far past any journal's end, one
// byte for each record number.
constexpr std::int64_t kMarkBase = std::int64_t{1} << 40;
// The step in which TextBefore goes back from a line's end and FirstLine goes forward. A longer
// line takes more rounds and is still read whole by TextBefore.
constexpr std::size_t kTailChunk = 4096;
// 1 MiB. ReadEntry does not parse a longer line and EntriesOfKind passes it by, so one huge line
// cannot cost a huge parse.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// What a signature covers: these bytes, then the line without its "sig".
constexpr std::string_view kSignedPrefix = "vespran journal entry 1\n";
// Holds the comma before the member and the opening quote of its value: SignedLine puts these
// bytes in and ReadSignature looks for the same bytes, so the two must change together.
constexpr std::string_view kSignatureMember = ",\"sig\":\"";
// Two hex digits for a byte: an Ed25519 signature of 64 bytes takes 128.
constexpr std::size_t kSignatureHexDigits = 2 * crypto::kEd25519SignatureBytes;

// The two parts are joined as they stand. dataPath must bring its own separator at the end, or be
// empty for the current directory.
std::string JournalName(std::string_view dataPath) { return std::string(dataPath) + std::string(kJournalFileName); }

// The bytes of the line that ends at `end` (its line end excluded): back
// from there to the line end before it, or to the start of the file.
pc::Result<std::string> TextBefore(pc::File& file, std::int64_t end) {
  std::string line;
  for (std::int64_t start = end; start > 0;) {
    // With end at 10000 the pieces are 5904 to 10000, then 1808 to 5904, then 0 to 1808, stopping
    // at the first piece that holds a line end.
    const std::int64_t from = std::max<std::int64_t>(0, start - static_cast<std::int64_t>(kTailChunk));
    std::string chunk(static_cast<std::size_t>(start - from), '\0');
    const pc::Result<std::size_t> got = file.ReadAt(from, chunk.data(), chunk.size());
    if (!got) return got.error();
    chunk.resize(*got);
    // The search runs from the back, because the nearest line end before the wanted line is the
    // one that bounds it.
    const std::size_t lineEnd = chunk.rfind('\n');
    if (lineEnd != std::string::npos) {
      line.insert(0, chunk.substr(lineEnd + 1));
      return line;
    }
    // Pieces come last to first, so each one goes in front of what was gathered before.
    line.insert(0, chunk);
    start = from;
  }
  return line;
}

// Whether the byte before offset is a line end.
bool EndsALine(pc::File& file, std::int64_t offset) {
  // Offset 0 has no byte before it and gives false. A read that fails counts as 0 bytes and gives
  // false too.
  char last = 0;
  return offset > 0 && file.ReadAt(offset - 1, &last, 1).value_or(0) == 1 && last == '\n';
}

// The journal's last line as written, without its line end, and whether
// that line end is missing.
pc::Result<Line> LastLine(pc::File& file) {
  const std::int64_t end = file.Length();
  // An empty journal has no last line. AppendEntry then hashes the text of this default Line as
  // the line before its first entry.
  if (end == 0) return Line{};
  char last = 0;
  if (const pc::ErrorNumber err = file.ReadAt(end - 1, &last, 1).error()) return err;
  const bool torn = last != '\n';
  // For "a\nb\n" (4 bytes) the text ends at 3, before the line end. For "a\nb" (3 bytes) it ends
  // at 3 as well, which is the end of the file. Both give "b", the second one torn.
  pc::Result<std::string> text = TextBefore(file, torn ? end : end - 1);
  if (!text) return text.error();
  return Line{std::move(*text), torn};
}

// The journal opened for appending: a plain file of the data directory,
// never a symbolic link (whose target could lie anywhere).
pc::ErrorNumber OpenJournal(std::string_view dataPath, pc::File& file) {
  // The form with an error code does not throw. When the file's state cannot be read it answers
  // false, and the opening below reports what is wrong.
  std::error_code ec;
  if (std::filesystem::is_symlink(pc::HostPath(JournalName(dataPath)), ec)) return pc::kPathFileAccessError;
  return file.Open(JournalName(dataPath), pc::File::Mode::kRandom);
}

// The journal's first line, without its line end (at most kMaxLineBytes).
pc::Result<std::string> FirstLine(pc::File& file) {
  std::string line;
  std::size_t got = 0;
  // Goes on by the bytes really read, and ends at a line end, the end of the file or the size
  // limit, whichever comes first.
  for (std::int64_t at = 0; at < file.Length() && line.size() < kMaxLineBytes; at += static_cast<std::int64_t>(got)) {
    char chunk[kTailChunk];
    const pc::Result<std::size_t> read = file.ReadAt(at, chunk, sizeof chunk);
    if (!read) return read.error();
    got = *read;
    if (got == 0) break;
    const std::string_view piece(chunk, got);
    const std::size_t end = piece.find('\n');
    // Without a line end in the piece, end is npos and substr gives the whole piece.
    line.append(piece.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  return line;
}

// Builds one line in three steps: "prev" with the hash of the line before, then the entry's
// members, then "key". That text is signed, and "sig" is put in before its closing brace. The
// members keep this order because Json is the ordered kind, and the order is part of the bytes
// signed.
std::string SignedLine(const StationKey& key, const std::string& previous, const Json& entry) {
  Json line = {{"prev", crypto::Sha256Hex(previous)}};
  line.update(entry);
  // Set after the entry's own members, so a member of that name cannot stand in for the id of the
  // key that signs.
  line["key"] = key.id;
  // Every text was made UTF-8 before; a host name that is not is cut to
  // replacement characters rather than lost with the entry.
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The signature covers the text as dumped here, with its closing brace and without "sig".
  // ReadSignature has to rebuild these bytes exactly, so a change to the form of the line makes
  // signatures fail.
  const std::string signature = crypto::SignEd25519(key.key, std::string(kSignedPrefix) + text);
  // size() - 1 is the place just before the closing brace: {"prev":"..","key":".."} becomes
  // {"prev":"..","key":"..","sig":".."}.
  text.insert(text.size() - 1, std::string(kSignatureMember) + crypto::Hex(signature) + "\"");
  return text;
}

// Puts the public key into the journal itself, so that a reader can find there the key that
// belongs to the "key" id of later lines. ReadKind accepts the entry only when that id is the one
// KeyId gives for this public key.
Json KeyJson(const StationKey& key) {
  return {{"entry", "key"},
          {"publicKey", crypto::Hex(key.key.publicKey)},
          {"host", pc::host::MachineName()},
          {"version", VESP_VERSION},
          {"time", pc::host::LocalTimestamp()}};
}

// Appends one entry, signed, with the hash of the line before it, in one
// write, and puts the journal (and a new journal's directory entry) on the
// disk. The first time this station writes into this journal an entry
// announcing its key goes before it. A torn last line is ended first, so
// that it stays a line of its own and is never joined to this entry.
// Gives the hash of the entry's line as written.
pc::Result<std::string> AppendEntry(std::string_view dataPath, const Json& entry) {
  // Takes no lock itself. The last line read below must still be the last when the write comes, or
  // two entries would name the same line in "prev". Append, Close, AppendLocked and
  // CloseInterruptedSessions hold the data directory's lock around it; Writer::Open and
  // AppendEntryLocked take none, so their callers must hold it.
  StationKey key;
  std::string keyFile;
  if (const pc::ErrorNumber err = LoadStationKey(key, keyFile)) return err;
  pc::File file;
  if (const pc::ErrorNumber err = OpenJournal(dataPath, file)) return err;
  pc::Result<Line> last = LastLine(file);
  if (!last) return last.error();
  const pc::Result<std::string> first = FirstLine(file);
  if (!first) return first.error();
  std::string previous = std::move(last->text);
  const bool torn = last->torn;
  // Asked before the write, since afterwards the length no longer tells a new journal from an old
  // one.
  const bool created = file.Length() == 0;
  // The hash of its first line is a journal's identity. A new journal has no first line yet and
  // gets its hash below, once the key entry is made.
  std::string firstSha256 = created ? std::string() : crypto::Sha256Hex(*first);
  bool announced = false;
  for (const KnownJournal& known : KnownJournalsOf(dataPath)) announced |= known.firstLineSha256 == firstSha256;
  // The line end given here closes the torn line. The torn text is still the previous line, so the
  // next entry's "prev" holds its hash.
  std::string text = torn ? "\n" : "";
  if (!announced) {
    // The key entry slips in between: its "prev" names the old last line, and the entry proper
    // then names the key entry.
    previous = SignedLine(key, previous, KeyJson(key));
    text += previous + "\n";
    // In a new journal the key entry is the first line, so its hash is what later calls compare
    // with.
    if (created) firstSha256 = crypto::Sha256Hex(previous);
  }
  const std::string line = SignedLine(key, previous, entry);
  text += line + "\n";
  // Key entry and entry go out together, at the length the file has now.
  if (const pc::ErrorNumber err = file.WriteAt(file.Length(), text.data(), text.size())) return err;
  if (const pc::ErrorNumber err = file.Sync()) return err;
  std::string lineSha256 = crypto::Sha256Hex(line);
  // A new file's name is part of the directory, which needs a sync of its own: without it the name
  // could be lost in a crash although the contents were written.
  if (created) {
    if (const pc::ErrorNumber err = pc::SyncDirectory(dataPath)) return err;
  }
  if (announced) return lineSha256;
  // Entries without a record number, such as the sender's, are remembered with 0.
  const std::int32_t record =
      entry.contains("record") && entry["record"].is_number_integer() ? entry["record"].get<std::int32_t>() : 0;
  // Remembered after the sync, so that a journal counts as announced only when the key entry is on
  // the disk. If the write fails, the next entry announces the key again.
  if (const pc::ErrorNumber err = RememberJournal({firstSha256, record, AbsoluteDirectory(dataPath)})) return err;
  return lineSha256;
}

// A missing member, a null and a value of another type all read as empty. This undoes the nulls
// that OpeningJson and ClosingJson write for files a session does not have.
std::string TextOrEmpty(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The running session's texts are in code page 437 and are turned into UTF-8 here. ParseOpening
// does not turn them back, so an opening read from the journal holds UTF-8 names, and FileOnDisk
// is needed to find its files.
Json OpeningJson(const Opening& o) {
  Json j = {{"entry", "open"},
            {"session", o.session},
            {"record", o.record},
            {"test", o.test},
            {"subjectCode", pc::Cp437ToUtf8(o.subjectCode)},
            {"subjectName", pc::Cp437ToUtf8(o.subjectName)},
            {"trialFile", pc::Cp437ToUtf8(o.trialFile)},
            {"rawFile", o.rawFile.empty() ? Json() : Json(pc::Cp437ToUtf8(o.rawFile))},
            {"decoyFile", o.decoyFile.empty() ? Json() : Json(pc::Cp437ToUtf8(o.decoyFile))},
            {"planned", o.planned},
            {"flipsPerTrial", o.flipsPerTrial == 0 ? Json() : Json(o.flipsPerTrial)},
            {"source", o.source},
            {"program", "vsptest3"},
            {"version", VESP_VERSION},
            {"host", pc::host::MachineName()},
            {"pid", pc::host::ProcessId()}};
  // A session outside any study keeps the entry it always had.
  if (!o.study.empty()) {
    j["study"] = o.study;
    j["protocolSha256"] = o.protocolSha256;
  }
  j["time"] = o.time;
  return j;
}

// Writes out salt and targets, from which CommitmentSha256 gives the hash that the "commit" entry
// stated earlier.
Json CommitmentsJson(const std::vector<Commitment>& commitments) {
  Json list = Json::array();
  for (const Commitment& c : commitments) list.push_back({{"set", c.set}, {"salt", c.salt}, {"targets", c.targets}});
  return list;
}

// The closing of a session, naming its trial data file as its opening
// entry does (in UTF-8).
Json ClosingJson(const Opening& o, const std::string& trialFileUtf8, const Closing& c) {
  // The name comes as an argument because o.trialFile differs with the caller: code page 437 in a
  // running Writer, already UTF-8 in an opening read back. Converting it here would convert the
  // second one twice, and the closing would no longer match its opening.
  Json j = {{"entry", "close"},
            {"session", o.session},
            {"record", o.record},
            {"trialFile", trialFileUtf8},
            {"done", c.done},
            {"hits", c.hits},
            {"ended", EndingName(c.ended)},
            {"detail", c.detail},
            {"trialSha256", c.trialSha256},
            {"rawSha256", c.rawSha256.empty() ? Json() : Json(c.rawSha256)},
            {"decoySha256", c.decoySha256.empty() ? Json() : Json(c.decoySha256)}};
  // Left out when there are none; ParseClosing takes a closing without it.
  if (!c.commitments.empty()) j["commitments"] = CommitmentsJson(c.commitments);
  j["time"] = c.time;
  return j;
}

// A member that must be a whole number within T's range. A fraction, a
// number beyond the range (which the parser holds as a double) or any other
// value is a wrong member, as a missing one is.
template <typename T>
T WholeNumberAt(const Json& j, const char* key) {
  // The parser holds whole numbers without a minus sign as unsigned and the others as signed. The
  // unsigned case comes first because is_number_integer is true for both. For std::int16_t, 32767
  // passes, 32768 throws, -5 passes by the second branch, and 3.0 throws as a fraction.
  const Json& value = j.at(key);
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
  }
  // A Json exception, like the one at() throws for a missing member, so that the one handler in
  // ReadEntry turns both into a refused entry.
  throw Json::type_error::create(302, std::string("member ") + key + " is not a whole number in range", &value);
}

// Throws a Json exception for a required member that is missing or of the wrong type, and gives
// false for a record number of 0 or less. ReadEntry treats the two alike.
bool ParseOpening(const Json& j, Opening& o) {
  o.session = WholeNumberAt<std::int16_t>(j, "session");
  o.record = WholeNumberAt<std::int32_t>(j, "record");
  o.test = j.at("test").get<std::string>();
  o.subjectCode = j.at("subjectCode").get<std::string>();
  o.subjectName = j.at("subjectName").get<std::string>();
  o.trialFile = j.at("trialFile").get<std::string>();
  o.rawFile = TextOrEmpty(j, "rawFile");
  o.decoyFile = TextOrEmpty(j, "decoyFile");
  o.planned = WholeNumberAt<std::int32_t>(j, "planned");
  // The member must be present, as null or as a number: null stands for 0, the way OpeningJson
  // writes it.
  o.flipsPerTrial = j.at("flipsPerTrial").is_null() ? 0 : WholeNumberAt<std::int32_t>(j, "flipsPerTrial");
  o.source = j.at("source").get<std::string>();
  o.study = TextOrEmpty(j, "study");
  o.protocolSha256 = TextOrEmpty(j, "protocolSha256");
  o.time = j.at("time").get<std::string>();
  return o.record > 0;
}

// Throws as ParseOpening does, and gives false when the name of the ending is unknown. What was
// read before that point stays in c, so c counts only when the result is true.
bool ParseClosing(const Json& j, Closing& c) {
  c.done = WholeNumberAt<std::int32_t>(j, "done");
  c.hits = WholeNumberAt<std::int32_t>(j, "hits");
  c.detail = j.at("detail").get<std::string>();
  c.trialSha256 = j.at("trialSha256").get<std::string>();
  c.rawSha256 = TextOrEmpty(j, "rawSha256");
  c.decoySha256 = TextOrEmpty(j, "decoySha256");
  if (j.contains("commitments")) {
    for (const Json& r : j.at("commitments")) {
      c.commitments.push_back(
          {WholeNumberAt<std::int32_t>(r, "set"), r.at("salt").get<std::string>(), r.at("targets").get<std::string>()});
    }
  }
  c.time = j.at("time").get<std::string>();
  const std::optional<Ending> ended = EndingFromName(j.at("ended").get<std::string>());
  if (ended) c.ended = *ended;
  return ended.has_value();
}

// Locks one byte that stands for the record: record 7 is at 2^40 + 7. A running session holds it
// from Prepare to Close, and CloseInterruptedSessions tries it to tell a running session from one
// that was cut off. With a wait of 0 it answers at once.
pc::ErrorNumber TakeMark(std::string_view dataPath, std::int32_t record, pc::FileLock& mark, int waitMilliseconds) {
  return mark.Take(JournalName(dataPath), kMarkBase + record, 1, waitMilliseconds);
}

}  // namespace

// Hashes the file in pieces of 64 KiB, so its size does not matter for memory. An empty result
// means that it could not be opened or read; an empty file has a real digest.
std::string FileSha256(std::string_view name) {
  pc::File file;
  if (file.Open(name, pc::File::Mode::kRead) != pc::kNoError) return {};
  crypto::Sha256 hash;
  std::array<char, 1 << 16> chunk{};
  std::int64_t offset = 0;
  for (;;) {
    const pc::Result<std::size_t> read = file.ReadAt(offset, chunk.data(), chunk.size());
    if (!read) return {};
    const std::size_t got = *read;
    if (got == 0) break;
    hash.Update(std::string_view(chunk.data(), got));
    offset += static_cast<std::int64_t>(got);
  }
  return hash.HexDigest();
}

// The fresh random salt keeps the targets from being found by hashing the possible ones and
// comparing with the journaled hash.
Commitment NewCommitment(std::int32_t set, std::string targets) {
  return {set, crypto::Hex(crypto::RandomBytes(kCommitmentSaltBytes)), std::move(targets)};
}

// The hash covers the salt's bytes, not its hex digits, followed directly by the targets. A salt
// that is not hex gives an empty result.
std::string CommitmentSha256(const Commitment& commitment) {
  const std::optional<std::string> salt = crypto::FromHex(commitment.salt);
  if (!salt) return {};
  return crypto::Sha256Hex(*salt + commitment.targets);
}

// Finds the file that a UTF-8 name from the journal stands for. ASCII names are the same in both
// codes and need no search. For others the directory's names are converted and compared, and the
// name as it is on the disk is returned.
std::string FileOnDisk(std::string_view dataPath, const std::string& name) {
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return name;
  std::error_code ec;
  const std::string dir = dataPath.empty() ? std::string(".") : std::string(dataPath);
  // A directory that cannot be opened yields an empty walk, and the name then comes back
  // unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string onDisk = entry.path().filename().string();
    if (pc::Cp437ToUtf8(onDisk) == name) return onDisk;
  }
  return name;
}

// Not the same as a session's mark: this lock covers a reading and appending of the journal and is
// waited for, while the mark lasts as long as the session.
pc::ErrorNumber LockDataDirectory(std::string_view dataPath, pc::FileLock& lock) {
  return lock.Take(std::string(dataPath) + std::string(kRecordFileName), 0, 0, kLockWaitMilliseconds);
}

namespace {

// These names stand in written journals, and ParseClosing refuses a closing whose name is not
// here. Changing one would make the sessions closed with it read as open.
constexpr std::array<std::pair<Ending, std::string_view>, 6> kEndingNames = {{
    {Ending::kCompleted, "completed"},
    {Ending::kStopped, "stopped"},
    {Ending::kInterrupted, "interrupted"},
    {Ending::kFileError, "file-error"},
    {Ending::kSourceFailure, "source-failure"},
    {Ending::kLinkLost, "link-lost"},
}};

}  // namespace

std::string EndingName(Ending ending) {
  for (const auto& [e, name] : kEndingNames)
    if (e == ending) return std::string(name);
  // An ending that the table lacks is written as interrupted, so the closing can still be read
  // back.
  return "interrupted";
}

std::optional<Ending> EndingFromName(std::string_view name) {
  for (const auto& [e, text] : kEndingNames)
    if (text == name) return e;
  return std::nullopt;
}

namespace {

// "a\n\nb" gives "a", an empty line and a torn "b". A line end at the very end adds no further
// line, so the count matches the journal's lines.
void SplitLines(std::string_view contents, std::vector<Line>& lines) {
  std::size_t start = 0;
  while (start < contents.size()) {
    const std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back({std::string(contents.substr(start)), true});
      break;
    }
    lines.push_back({std::string(contents.substr(start, end - start)), false});
    start = end + 1;
  }
}

}  // namespace

pc::Result<std::vector<Line>> ReadLines(std::string_view dataPath) {
  const pc::Result<std::string> contents = pc::ReadWholeFile(JournalName(dataPath));
  std::vector<Line> lines;
  // No journal is no error: it has no lines. This must come before the general check, which would
  // report it.
  if (contents.error() == pc::kFileNotFound) return lines;
  if (!contents) return contents.error();
  SplitLines(*contents, lines);
  return lines;
}

// offset must be the start of a line, or the first Line is a fragment. Indexes into the result
// count from there, not from the journal's start.
pc::Result<std::vector<Line>> ReadLinesFrom(std::string_view dataPath, std::int64_t offset) {
  if (offset <= 0) return ReadLines(dataPath);
  std::vector<Line> lines;
  pc::File file;
  const pc::ErrorNumber err = file.Open(JournalName(dataPath), pc::File::Mode::kRead);
  if (err == pc::kFileNotFound) return lines;
  if (err != pc::kNoError) return err;
  const std::int64_t length = file.Length();
  if (offset >= length) return lines;
  std::string contents(static_cast<std::size_t>(length - offset), '\0');
  const pc::Result<std::size_t> got = file.ReadAt(offset, contents.data(), contents.size());
  if (!got) return got.error();
  // Cut to what was read, so that filler bytes are not taken for a torn last line.
  contents.resize(*got);
  SplitLines(contents, lines);
  return lines;
}

namespace {

bool IsText(const Json& j, const char* key) { return j.contains(key) && j[key].is_string(); }

bool IsHex(std::string_view text, std::size_t digits) {
  return text.size() == digits && crypto::FromHex(text).has_value();
}

// The signature of a signed line: its key's id, the signature's bytes and
// the text they cover. The writer puts "sig" last, so the line ends in it.
bool ReadSignature(const Line& line, const Json& j, Entry& e) {
  // Checks the form and nothing more; whether the signature is right is for SignatureHolds to say.
  if (!IsText(j, "key") || !IsText(j, "sig") || !IsHex(j["key"].get<std::string>(), 16)) return false;
  const std::string hex = j["sig"].get<std::string>();
  // The ending is built again from the parsed value and compared with the raw line. If "sig" stood
  // elsewhere or were spaced differently, cutting it off would not give back the bytes that were
  // signed.
  const std::string ending = std::string(kSignatureMember) + hex + "\"}";
  if (!IsHex(hex, kSignatureHexDigits) || !line.text.ends_with(ending)) return false;
  e.keyId = j["key"].get<std::string>();
  e.signature = *crypto::FromHex(hex);
  // Undoes the insertion in SignedLine: the ending goes, the closing brace returns, and the prefix
  // comes before it.
  e.signedText = std::string(kSignedPrefix) + line.text.substr(0, line.text.size() - ending.size()) + "}";
  return true;
}

// Sets the kind before the members are read. On a false result or an exception ReadEntry sets it
// back to kNone, so nothing else should call this and trust the kind alone.
bool ReadKind(const Json& j, Entry& e) {
  const std::string kind = j["entry"].get<std::string>();
  if (kind == "key") {
    const std::string hex = TextOrEmpty(j, "publicKey");
    // A key entry has to be signed, while entries of other kinds pass here unsigned.
    if (!IsHex(hex, 2 * crypto::kEd25519PublicBytes) || e.signature.empty()) return false;
    e.publicKey = *crypto::FromHex(hex);
    e.kind = Entry::Kind::kKey;
    // Ties the id on the line to the key it announces, so an entry cannot claim another key's id.
    return KeyId(e.publicKey) == e.keyId;
  }
  if (kind == "open") {
    e.kind = Entry::Kind::kOpening;
    return ParseOpening(j, e.opening);
  }
  if (kind == "close") {
    e.kind = Entry::Kind::kClosing;
    e.record = WholeNumberAt<std::int32_t>(j, "record");
    e.trialFile = j.at("trialFile").get<std::string>();
    return ParseClosing(j, e.closing);
  }
  if (kind == "commit" || kind == "call") {
    e.record = WholeNumberAt<std::int32_t>(j, "record");
    e.trialFile = j.at("trialFile").get<std::string>();
    if (kind == "commit") {
      e.kind = Entry::Kind::kCommit;
      e.set = WholeNumberAt<std::int32_t>(j, "set");
      e.commitment = j.at("sha256").get<std::string>();
    } else {
      e.kind = Entry::Kind::kCall;
      e.call = {WholeNumberAt<std::int32_t>(j, "set"), WholeNumberAt<std::int32_t>(j, "card"),
                j.at("call").get<std::string>()};
    }
    return true;
  }
  // Kinds not read here, such as "sender-open", are still entries. EntriesOfKind gives their
  // members.
  e.kind = Entry::Kind::kOther;
  return true;
}

}  // namespace

// why is filled in ahead of the checks and not cleared on success: it means something only when
// kind is kNone.
Entry ReadEntry(const Line& line) {
  Entry e;
  if (line.torn) {
    e.why = "is torn (it has no line end) and is no entry";
    return e;
  }
  // A line that is too long becomes a null value, which the object test below refuses.
  const Json j = line.text.size() > kMaxLineBytes ? Json() : ParseLine(line.text);
  e.why = "is not a journal entry";
  if (!j.is_object() || !IsText(j, "prev") || !IsText(j, "entry")) return e;
  // Either member alone is enough to demand a whole signature. A line with neither goes on as an
  // unsigned entry, with its signature empty.
  if ((j.contains("sig") || j.contains("key")) && !ReadSignature(line, j, e)) {
    e.why += " (its signature is not where the writer puts it)";
    return e;
  }
  e.prev = j["prev"].get<std::string>();
  bool whole = false;
  try {
    whole = ReadKind(j, e);
  } catch (const Json::exception&) {
    whole = false;  // a member missing or of the wrong type
  }
  if (!whole) {
    e.kind = Entry::Kind::kNone;
    e.why += " (a member is missing or wrong)";
  }
  return e;
}

// An unsigned entry does not hold under any key. The caller chooses the public key; whether it
// belongs to entry.keyId is not checked here.
bool SignatureHolds(const Entry& entry, std::string_view publicKey) {
  return !entry.signature.empty() && crypto::VerifyEd25519(publicKey, entry.signedText, entry.signature);
}

namespace {

// Reading a line is parsing it, and no line depends on another: a long
// journal is read on all processors at once.
constexpr std::size_t kLinesPerWorker = 4096;

}  // namespace

std::vector<Entry> EntriesOf(const std::vector<Line>& lines) {
  std::vector<Entry> entries(lines.size());
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), lines.size() / kLinesPerWorker + 1);
  const std::size_t share = (lines.size() + workers - 1) / workers;
  auto read = [&](std::size_t first) {
    // The vector has its full size from the start and each worker writes its own slots, so no lock
    // is needed. Growing it here would break that.
    for (std::size_t k = first; k < std::min(first + share, lines.size()); ++k) entries[k] = ReadEntry(lines[k]);
  };
  std::vector<std::thread> helpers;
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(read, w * share);
  // This thread reads the first share itself. The helpers refer to this function's variables, so
  // they must be joined before it returns.
  read(0);
  for (std::thread& t : helpers) t.join();
  return entries;
}

namespace {

// Openings and closings paired in the journal's order: a closing closes the
// newest session still open with its record and trial data file, and a
// closing that finds none is no one's.
class Pairing {
 public:
  // line: the index of the entry's line among the lines read.
  void Add(Entry& e, std::size_t line) {
    // Moves the contents out of e, which is used up afterwards. Entries must come in the journal's
    // order, because a closing, commit or call looks for a session already seen.
    if (e.kind == Entry::Kind::kOpening) {
      // Indexes rather than pointers, since sessions_ moves its elements as it grows.
      open_[Key(e.opening.record, e.opening.trialFile)].push_back(sessions_.size());
      sessions_.push_back({std::move(e.opening), std::nullopt, {}, {}, line});
      ++openCount_;
    } else if (e.kind == Entry::Kind::kClosing) {
      Close(e.record, e.trialFile, std::move(e.closing));
    } else if (e.kind == Entry::Kind::kCommit || e.kind == Entry::Kind::kCall) {
      // Commits and calls go to the newest open session with their record and file, by the same
      // rule as closings; without one they are dropped.
      const auto it = open_.find(Key(e.record, e.trialFile));
      if (it == open_.end() || it->second.empty()) return;
      SessionEntries& s = sessions_[it->second.back()];
      if (e.kind == Entry::Kind::kCommit) {
        s.commits.emplace_back(e.set, std::move(e.commitment));
      } else {
        s.calls.push_back(std::move(e.call));
      }
    }
  }
  void Close(std::int32_t record, const std::string& trialFile, Closing closing) {
    const auto it = open_.find(Key(record, trialFile));
    if (it == open_.end() || it->second.empty()) return;
    sessions_[it->second.back()].closing = std::move(closing);
    // The session closed is no longer the newest open one. After two openings with the same key,
    // the first closing takes the second opening and the next closing takes the first.
    it->second.pop_back();
    --openCount_;
  }
  // No session waits for its closing.
  bool AllClosed() const { return openCount_ == 0; }
  std::vector<SessionEntries>& sessions() { return sessions_; }

 private:
  static std::string Key(std::int32_t record, const std::string& trialFile) {
    // The zero byte keeps the parts apart: record 1 with "2X.DAT" and record 12 with "X.DAT" would
    // otherwise share a key.
    return std::to_string(record) + '\0' + trialFile;
  }
  std::vector<SessionEntries> sessions_;
  std::unordered_map<std::string, std::vector<std::size_t>> open_;
  std::size_t openCount_ = 0;
};

}  // namespace

std::vector<SessionEntries> SessionsOf(const std::vector<Line>& lines) { return SessionsOf(EntriesOf(lines)); }

// Takes the entries by value because Pairing moves their contents out. The index k becomes the
// line number that a session keeps.
std::vector<SessionEntries> SessionsOf(std::vector<Entry> entries) {
  Pairing pairing;
  for (std::size_t k = 0; k < entries.size(); ++k) pairing.Add(entries[k], k);
  return std::move(pairing.sessions());
}

std::vector<OtherEntry> EntriesOfKind(const std::vector<Line>& lines, std::string_view kind) {
  std::vector<OtherEntry> found;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Looking for the kind's text is much cheaper than parsing. A line that merely contains it
    // elsewhere is sorted out by the comparison after the parse.
    if (lines[k].torn || lines[k].text.size() > kMaxLineBytes || lines[k].text.find(kind) == std::string::npos)
      continue;
    Json j = ParseLine(lines[k].text);
    if (j.is_object() && j.contains("entry") && j["entry"] == kind) found.push_back({k, std::move(j)});
  }
  return found;
}

// The caller must already hold the data directory's lock, unlike with AppendLocked, which takes
// it. A "time" among the members is replaced.
pc::Result<std::string> AppendEntryLocked(std::string_view dataPath, Json members) {
  members["time"] = pc::host::LocalTimestamp();
  return AppendEntry(dataPath, members);
}

// The hash covers the last line with its signature, and that line's "prev" leads back through the
// earlier ones, so the anchor stands for the journal up to here. The signature's form is required
// but not verified. A torn last line is refused, since ReadEntry gives it no kind.
pc::TextResult<Anchor> HeadAnchor(std::string_view dataPath) {
  pc::File file;
  if (file.Open(JournalName(dataPath), pc::File::Mode::kRead) != pc::kNoError || file.Length() == 0)
    return std::string(kJournalFileName) + " is missing or empty";
  const pc::Result<Line> last = LastLine(file);
  if (!last) return std::string(kJournalFileName) + " cannot be read";
  const Entry e = ReadEntry(*last);
  if (e.kind == Entry::Kind::kNone || e.signature.empty())
    return "the last line of " + std::string(kJournalFileName) + " is not a signed entry";
  return Anchor{crypto::Sha256Hex(last->text), crypto::Hex(e.signature), e.keyId};
}

pc::ErrorNumber Writer::Prepare(std::string_view dataPath, std::int32_t record, std::string& file) {
  dataPath_ = dataPath;
  StationKey key;
  if (const pc::ErrorNumber err = LoadStationKey(key, file)) return err;
  // From here on file names the journal, so a caller told of a later error knows which file it
  // concerns.
  file = JournalName(dataPath);
  // Asked before OpenJournal, which leaves a file behind where there was none. Abandon needs to
  // know whether this Writer brought it about.
  created_ = !pc::FileExists(file);
  pc::File journal;
  pc::ErrorNumber err = OpenJournal(dataPath, journal);
  // No waiting: if the record's mark is held, another session is running with it, and this one
  // fails at once.
  if (err == pc::kNoError) err = TakeMark(dataPath_, record, mark_, 0);
  if (err != pc::kNoError) Abandon();
  return err;
}

void Writer::Abandon() {
  mark_.Release();
  // Removes the journal only if this Writer created it and opened no session, and the file is
  // still empty, since another station may have written to it in the meantime.
  if (!created_ || opened_) return;
  pc::File journal;
  if (journal.Open(JournalName(dataPath_), pc::File::Mode::kRead) == pc::kNoError && journal.Length() == 0) {
    journal.Close();
    // An empty journal left behind reads as no journal at all.
    static_cast<void>(pc::RemoveFile(JournalName(dataPath_)));
  }
  created_ = false;
}

pc::ErrorNumber Writer::Open(std::string_view dataPath, Opening opening) {
  std::string file;
  // Prepare may have been called before. Its dataPath then stays in force, and the one given here
  // is not used.
  if (!mark_.Held()) {
    if (const pc::ErrorNumber err = Prepare(dataPath, opening.record, file)) return err;
  }
  opening.time = pc::host::LocalTimestamp();
  opening_ = std::move(opening);
  const pc::ErrorNumber err = AppendEntry(dataPath_, OpeningJson(opening_)).error();
  // Without an opening entry there is no session, so the record is free for another try.
  if (err != pc::kNoError) mark_.Release();
  opened_ = err == pc::kNoError;
  return err;
}

// Does nothing, and reports no error, when no session is open. The record and the UTF-8 name of
// the trial file are what Pairing later uses to find the session. The lock is taken for this one
// entry.
pc::ErrorNumber Writer::Append(std::string_view kind, const std::vector<std::pair<std::string, std::string>>& texts,
                               const std::vector<std::pair<std::string, std::int32_t>>& numbers) {
  if (!IsOpen()) return pc::kNoError;
  Json entry = {{"entry", kind},
                {"session", opening_.session},
                {"record", opening_.record},
                {"trialFile", pc::Cp437ToUtf8(opening_.trialFile)}};
  for (const auto& [name, n] : numbers) entry[name] = n;
  for (const auto& [name, text] : texts) entry[name] = text;
  pc::FileLock lock;
  if (const pc::ErrorNumber err = LockDataDirectory(dataPath_, lock)) return err;
  return AppendEntry(dataPath_, entry).error();
}

pc::ErrorNumber Writer::Commit(const Commitment& commitment) {
  // Kept for Close, which writes salt and targets out. Until then the journal has just the hash
  // made on the next line.
  commitments_.push_back(commitment);
  return Append("commit", {{"sha256", CommitmentSha256(commitment)}}, {{"set", commitment.set}});
}

pc::ErrorNumber Writer::JournalCall(const Call& call) {
  return Append("call", {{"call", call.call}}, {{"set", call.set}, {"card", call.card}});
}

pc::ErrorNumber Writer::Close(Closing closing) {
  if (!IsOpen()) return pc::kNoError;
  // The files must be finished by now, since the hash is taken from what is on the disk. Hashes
  // the caller already has are kept. This is done before the lock is taken, so that other stations
  // do not wait while long files are read.
  if (closing.trialSha256.empty()) closing.trialSha256 = FileSha256(dataPath_ + opening_.trialFile);
  if (!opening_.rawFile.empty() && closing.rawSha256.empty()) {
    closing.rawSha256 = FileSha256(dataPath_ + opening_.rawFile);
  }
  if (!opening_.decoyFile.empty() && closing.decoySha256.empty()) {
    closing.decoySha256 = FileSha256(dataPath_ + opening_.decoyFile);
  }
  closing.commitments = commitments_;
  closing.time = pc::host::LocalTimestamp();
  pc::FileLock lock;
  pc::ErrorNumber err = LockDataDirectory(dataPath_, lock);
  if (err == pc::kNoError)
    err = AppendEntry(dataPath_, ClosingJson(opening_, pc::Cp437ToUtf8(opening_.trialFile), closing)).error();
  // Released after the entry is written: freed before the lock was taken, the mark would let a
  // start elsewhere close the session as interrupted. If the append failed, that is what a later
  // start does.
  mark_.Release();
  opened_ = false;
  return err;
}

namespace {

// Takes the lock itself, so it must not be confused with AppendEntryLocked, whose caller holds it.
pc::ErrorNumber AppendLocked(std::string_view dataPath, const Json& entry) {
  pc::FileLock lock;
  if (const pc::ErrorNumber err = LockDataDirectory(dataPath, lock)) return err;
  return AppendEntry(dataPath, entry).error();
}

}  // namespace

// Has neither a record nor a trial file. ReadKind gives it the kind kOther, so Pairing passes it
// by and CloseInterruptedSessions does not close it.
pc::ErrorNumber JournalSenderOpening(std::string_view dataPath, const SenderOpening& o) {
  return AppendLocked(dataPath, {{"entry", "sender-open"},
                                 {"session", o.session},
                                 {"receiver", o.receiver},
                                 {"sets", o.sets},
                                 {"seconds", o.seconds},
                                 {"program", "vsptest3"},
                                 {"version", VESP_VERSION},
                                 {"host", pc::host::MachineName()},
                                 {"time", pc::host::LocalTimestamp()}});
}

pc::ErrorNumber JournalSenderClosing(std::string_view dataPath, const SenderClosing& c) {
  return AppendLocked(dataPath, {{"entry", "sender-close"},
                                 {"session", c.session},
                                 {"cardsShown", c.cardsShown},
                                 {"ended", c.ended},
                                 {"detail", c.detail},
                                 {"time", pc::host::LocalTimestamp()}});
}

// Counts the trials again from the file, for a session that did not live to write its own totals.
// A file that cannot be read gives the default count.
TrialCount CountTrialFile(std::string_view dataPath, const Opening& opening) {
  TrialCount count;
  const pc::Result<std::string> read =
      pc::ReadWholeFile(std::string(dataPath) + FileOnDisk(dataPath, opening.trialFile));
  if (!read) return count;
  const std::string& contents = *read;
  const std::optional<TestKind> kind = KindOfCode(opening.test);
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    // The last line may lack its line end, and it counts if it parses as a trial.
    if (end == std::string::npos) end = contents.size();
    if (const std::optional<TrialLine> parsed = ParseTrialLine(std::string_view(contents).substr(start, end - start))) {
      const TrialLine& line = *parsed;
      ++count.done;
      if (kind == TestKind::kPsychokinesis) {
        // A hit is an agreement of the two fields: f[3] = 1 with f[5] = 1 is one, and so is f[3] =
        // 0 with f[5] = 0, while 1 with 0 is not.
        count.hits += (line.f[3] > 0) == (line.f[5] == 1) ? 1 : 0;
      } else if (kind != TestKind::kBaseline) {
        // Here the fields hold numbers of hits that are added up. A baseline adds trials but no
        // hits, and a test code that is not known is counted this way too.
        count.hits += line.f[3] + line.f[5];
      }
    }
    start = end + 1;
  }
  return count;
}

// Offset 1234 gives 4 digits, a blank, 64 hex digits and a line end: 70 bytes. ParseCheckpoint
// accepts exactly this form.
std::string CheckpointText(const Checkpoint& checkpoint) {
  return std::to_string(checkpoint.offset) + " " + checkpoint.lineSha256 + "\n";
}

std::optional<Checkpoint> ParseCheckpoint(std::string_view text) {
  constexpr std::size_t kHexDigits = 64;
  const std::size_t blank = text.find(' ');
  // At most 18 digits, so the sum below cannot overflow 64 bits. A leading zero is refused, which
  // also rules out offset 0, and the exact length refuses a file cut short or with something after
  // it.
  if (blank == std::string_view::npos || blank == 0 || blank > 18 || text.size() != blank + 1 + kHexDigits + 1 ||
      text.back() != '\n' || (text[0] == '0'))
    return std::nullopt;
  Checkpoint checkpoint;
  for (const char c : text.substr(0, blank)) {
    if (c < '0' || c > '9') return std::nullopt;
    // "120" goes 1, 12, 120.
    checkpoint.offset = checkpoint.offset * 10 + (c - '0');
  }
  checkpoint.lineSha256 = std::string(text.substr(blank + 1, kHexDigits));
  const bool hex = std::all_of(checkpoint.lineSha256.begin(), checkpoint.lineSha256.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!hex) return std::nullopt;
  return checkpoint;
}

namespace {

std::int64_t JournalLength(std::string_view dataPath) {
  pc::File journal;
  return journal.Open(JournalName(dataPath), pc::File::Mode::kRead) == pc::kNoError ? journal.Length() : 0;
}

std::string CheckpointName(std::string_view dataPath) {
  return std::string(dataPath) + std::string(kCheckpointFileName);
}

// The checkpoint of the line that ends at offset; nothing when no line ends there.
std::optional<Checkpoint> CheckpointAt(pc::File& journal, std::int64_t offset) {
  // An offset past the end means that the journal is shorter than it was. Offset 0 is turned down
  // by EndsALine.
  if (offset > journal.Length() || !EndsALine(journal, offset)) return std::nullopt;
  // offset - 1 leaves out the line end, so the hash is that of the line's text, as in "prev".
  const pc::Result<std::string> line = TextBefore(journal, offset - 1);
  if (!line) return std::nullopt;
  return Checkpoint{offset, crypto::Sha256Hex(*line)};
}

// The checkpoint file's checkpoint when the journal still holds its line there.
std::optional<Checkpoint> VouchedCheckpoint(std::string_view dataPath) {
  // The longest valid text has 18 + 1 + 64 + 1 = 84 bytes. Reading up to 100 still shows a longer
  // file as too long, without reading it whole.
  constexpr std::int64_t kLongestCheckpoint = 100;
  pc::File file;
  if (file.Open(CheckpointName(dataPath), pc::File::Mode::kRead) != pc::kNoError) return std::nullopt;
  std::string text(static_cast<std::size_t>(std::min(file.Length(), kLongestCheckpoint)), '\0');
  const pc::Result<std::size_t> got = file.ReadAt(0, text.data(), text.size());
  if (!got) return std::nullopt;
  text.resize(*got);
  std::optional<Checkpoint> written = ParseCheckpoint(text);
  pc::File journal;
  if (!written || journal.Open(JournalName(dataPath), pc::File::Mode::kRead) != pc::kNoError) return std::nullopt;
  // The line is hashed again from the journal. If the journal was cut, replaced or changed at that
  // place the two differ, and the reading starts at 0.
  if (CheckpointAt(journal, written->offset) != written) return std::nullopt;
  return written;
}

// Moves the checkpoint to offset (a checkpoint that cannot be written only
// costs the next start a full reading).
void WriteCheckpoint(std::string_view dataPath, std::int64_t offset) {
  pc::File journal;
  if (journal.Open(JournalName(dataPath), pc::File::Mode::kRead) != pc::kNoError) return;
  // The hash is taken from the journal, so a checkpoint is written only where a line really ends;
  // for offset 0 nothing is written.
  const std::optional<Checkpoint> checkpoint = CheckpointAt(journal, offset);
  pc::File file;
  if (!checkpoint || file.Open(CheckpointName(dataPath), pc::File::Mode::kCreate) != pc::kNoError) return;
  static_cast<void>(file.Write(CheckpointText(*checkpoint)));
}

}  // namespace

// Holds the data directory's lock from the reading to the checkpoint, so the lines read stay the
// journal's last ones until its own closings follow. An error on the way leaves the checkpoint
// where it was, and the next start reads the same part again.
pc::Result<int> CloseInterruptedSessions(std::string_view dataPath) {
  int closed = 0;
  if (!pc::FileExists(JournalName(dataPath))) return closed;
  pc::FileLock lock;
  if (const pc::ErrorNumber err = LockDataDirectory(dataPath, lock)) return err;
  const std::optional<Checkpoint> checkpoint = VouchedCheckpoint(dataPath);
  // No session was open at the checkpoint, so the lines before it cannot hold an opening that
  // still needs a closing.
  const std::int64_t start = checkpoint ? checkpoint->offset : 0;
  pc::Result<std::vector<Line>> read = ReadLinesFrom(dataPath, start);
  if (!read) return read.error();
  const std::vector<Line> lines = std::move(*read);
  // The settled part ends after the last whole line past which no session was open.
  Pairing pairing;
  std::vector<Entry> entries = EntriesOf(lines);
  // at is the end of the line just added, settled the last such end with no session open. If an
  // opening ends at 300, its closing at 500 and another opening at 800, settled stays at 500.
  std::int64_t at = start, settled = start;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    pairing.Add(entries[k], k);
    if (lines[k].torn) break;
    // One more for the line end, which the text does not include.
    at += static_cast<std::int64_t>(lines[k].text.size()) + 1;
    if (pairing.AllClosed()) settled = at;
  }
  entries.clear();
  std::vector<std::size_t> open;
  for (std::size_t k = 0; k < pairing.sessions().size(); ++k) {
    if (!pairing.sessions()[k].closing) open.push_back(k);
  }
  for (const std::size_t k : open) {
    const SessionEntries& s = pairing.sessions()[k];
    pc::FileLock mark;
    // Getting the mark shows that no running session holds the record. It is kept while the
    // closing is written.
    if (TakeMark(dataPath, s.opening.record, mark, 0) != pc::kNoError) continue;  // its station is running it
    Closing c;
    c.ended = Ending::kInterrupted;
    c.detail = "found open at a later start";
    const TrialCount count = CountTrialFile(dataPath, s.opening);
    c.done = count.done;
    c.hits = count.hits;
    // The opening read back names its files in UTF-8, so FileOnDisk gives the name to open.
    c.trialSha256 = FileSha256(std::string(dataPath) + FileOnDisk(dataPath, s.opening.trialFile));
    if (!s.opening.rawFile.empty()) {
      c.rawSha256 = FileSha256(std::string(dataPath) + FileOnDisk(dataPath, s.opening.rawFile));
    }
    if (!s.opening.decoyFile.empty()) {
      c.decoySha256 = FileSha256(std::string(dataPath) + FileOnDisk(dataPath, s.opening.decoyFile));
    }
    c.time = pc::host::LocalTimestamp();
    // The entry names the trial data file as the opening read back does, so
    // that the next reading pairs them: closed once, never again.
    if (const pc::ErrorNumber err = AppendEntry(dataPath, ClosingJson(s.opening, s.opening.trialFile, c)).error())
      return err;
    pairing.Close(s.opening.record, s.opening.trialFile, c);  // as the entry just written reads
    ++closed;
  }
  // A torn last line becomes a whole one when an entry follows it: it stays
  // for the next start to read.
  const bool tornLast = !lines.empty() && lines.back().torn;
  // The closings just written are not among the lines read, so the length is asked again.
  if (pairing.AllClosed() && !tornLast) settled = JournalLength(dataPath);
  // An unchanged offset needs no rewriting. Otherwise the next start begins reading at settled.
  if (settled != start) WriteCheckpoint(dataPath, settled);
  return closed;
}

}  // namespace journal
