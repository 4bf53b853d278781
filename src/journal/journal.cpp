// Writing and reading the session journal.
#include "journal/journal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "crypto/crypto.h"
#include "journal/flatjson.h"
#include "platform/cp437.h"
#include "tables/tables.h"
#include "tables/testkinds.h"

namespace journal {

namespace {

// The marks of sessions in progress lie far past any journal's end, one
// byte for each record number.
constexpr std::int64_t kMarkBase = std::int64_t{1} << 40;
constexpr std::size_t kTailChunk = 4096;

std::string JournalName(std::string_view dataPath) { return std::string(dataPath) + std::string(kJournalFileName); }

// The local time with its offset from UTC: 2026-12-24T04:05:06+01:00.
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso = text;
  iso.insert(iso.size() - 2, ":");
  return iso;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The journal's last line as written, without its line end, and whether
// that line end is missing.
int LastLine(pc::File& file, std::string& line, bool& torn) {
  line.clear();
  torn = false;
  std::int64_t end = file.Length();
  if (end == 0) return pc::kNoError;
  char last = 0;
  std::size_t got = 0;
  if (int err = file.ReadAt(end - 1, &last, 1, got)) return err;
  torn = last != '\n';
  if (!torn) --end;
  for (std::int64_t start = end; start > 0;) {
    const std::int64_t from = std::max<std::int64_t>(0, start - static_cast<std::int64_t>(kTailChunk));
    std::string chunk(static_cast<std::size_t>(start - from), '\0');
    if (int err = file.ReadAt(from, chunk.data(), chunk.size(), got)) return err;
    const std::size_t lineEnd = chunk.rfind('\n');
    if (lineEnd != std::string::npos) {
      line.insert(0, chunk.substr(lineEnd + 1));
      return pc::kNoError;
    }
    line.insert(0, chunk);
    start = from;
  }
  return pc::kNoError;
}

// Appends one entry with the hash of the line before it, in one write,
// and puts the journal (and a new journal's directory entry) on the disk.
// A torn last line is ended first, so that it stays a line of its own and
// is never joined to this entry.
int AppendEntry(std::string_view dataPath, Json entry) {
  pc::File file;
  if (int err = file.Open(JournalName(dataPath), pc::File::Mode::kRandom)) return err;
  std::string previous;
  bool torn = false;
  if (int err = LastLine(file, previous, torn)) return err;
  Json line = {{"prev", crypto::Sha256Hex(previous)}};
  line.update(entry);
  // Every text was made UTF-8 before; a host name that is not is cut to
  // replacement characters rather than lost with the entry.
  std::string text = (torn ? "\n" : "") + line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  const bool created = file.Length() == 0;
  if (int err = file.WriteAt(file.Length(), text.data(), text.size())) return err;
  if (int err = file.Sync()) return err;
  return created ? pc::SyncDirectory(dataPath) : pc::kNoError;
}

std::string TextOrEmpty(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

Json OpeningJson(const Opening& o) {
  return {{"entry", "open"},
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
          {"host", HostName()},
          {"pid", static_cast<long>(::getpid())},
          {"time", o.time}};
}

Json CommitmentsJson(const std::vector<Commitment>& commitments) {
  Json list = Json::array();
  for (const Commitment& c : commitments) list.push_back({{"set", c.set}, {"salt", c.salt}, {"targets", c.targets}});
  return list;
}

Json ClosingJson(const Opening& o, const Closing& c) {
  Json j = {{"entry", "close"},
            {"session", o.session},
            {"record", o.record},
            {"trialFile", pc::Cp437ToUtf8(o.trialFile)},
            {"done", c.done},
            {"hits", c.hits},
            {"ended", EndingName(c.ended)},
            {"detail", c.detail},
            {"trialSha256", c.trialSha256},
            {"rawSha256", c.rawSha256.empty() ? Json() : Json(c.rawSha256)},
            {"decoySha256", c.decoySha256.empty() ? Json() : Json(c.decoySha256)}};
  if (!c.commitments.empty()) j["commitments"] = CommitmentsJson(c.commitments);
  j["time"] = c.time;
  return j;
}

bool ParseOpening(const Json& j, Opening& o) {
  o.session = j.at("session").get<std::int16_t>();
  o.record = j.at("record").get<std::int32_t>();
  o.test = j.at("test").get<std::string>();
  o.subjectCode = j.at("subjectCode").get<std::string>();
  o.subjectName = j.at("subjectName").get<std::string>();
  o.trialFile = j.at("trialFile").get<std::string>();
  o.rawFile = TextOrEmpty(j, "rawFile");
  o.decoyFile = TextOrEmpty(j, "decoyFile");
  o.planned = j.at("planned").get<std::int32_t>();
  o.flipsPerTrial = j.at("flipsPerTrial").is_null() ? 0 : j.at("flipsPerTrial").get<std::int32_t>();
  o.source = j.at("source").get<std::string>();
  o.time = j.at("time").get<std::string>();
  return o.record > 0;
}

bool ParseClosing(const Json& j, Closing& c) {
  c.done = j.at("done").get<std::int32_t>();
  c.hits = j.at("hits").get<std::int32_t>();
  c.detail = j.at("detail").get<std::string>();
  c.trialSha256 = j.at("trialSha256").get<std::string>();
  c.rawSha256 = TextOrEmpty(j, "rawSha256");
  c.decoySha256 = TextOrEmpty(j, "decoySha256");
  if (j.contains("commitments")) {
    for (const Json& r : j.at("commitments")) {
      c.commitments.push_back(
          {r.at("set").get<std::int32_t>(), r.at("salt").get<std::string>(), r.at("targets").get<std::string>()});
    }
  }
  c.time = j.at("time").get<std::string>();
  return EndingFromName(j.at("ended").get<std::string>(), c.ended);
}

// Trial data lines and hits of a session, counted from its file: what a
// session closed at a later start is recorded with.
void CountFromTrialFile(std::string_view dataPath, const Opening& o, Closing& c) {
  std::string contents;
  if (pc::ReadWholeFile(std::string(dataPath) + FileOnDisk(dataPath, o.trialFile), contents) != pc::kNoError) return;
  const std::optional<TestKind> kind = KindOfCode(o.test);
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    TrialLine line;
    if (ParseTrialLine(std::string_view(contents).substr(start, end - start), line)) {
      ++c.done;
      if (kind == TestKind::kPsychokinesis) {
        c.hits += (line.f[3] > 0) == (line.f[5] == 1) ? 1 : 0;
      } else if (kind != TestKind::kBaseline) {
        c.hits += line.f[3] + line.f[5];
      }
    }
    start = end + 1;
  }
}

int TakeMark(std::string_view dataPath, std::int32_t record, pc::FileLock& mark, int waitMilliseconds) {
  return mark.Take(JournalName(dataPath), kMarkBase + record, 1, waitMilliseconds);
}

}  // namespace

std::string FileSha256(std::string_view name) {
  pc::File file;
  if (file.Open(name, pc::File::Mode::kRead) != pc::kNoError) return {};
  crypto::Sha256 hash;
  std::array<char, 1 << 16> chunk{};
  std::int64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if (file.ReadAt(offset, chunk.data(), chunk.size(), got) != pc::kNoError) return {};
    if (got == 0) break;
    hash.Update(std::string_view(chunk.data(), got));
    offset += static_cast<std::int64_t>(got);
  }
  return hash.HexDigest();
}

Commitment NewCommitment(std::int32_t set, std::string targets) {
  return {set, crypto::Hex(crypto::RandomBytes(kCommitmentSaltBytes)), std::move(targets)};
}

std::string CommitmentSha256(const Commitment& commitment) {
  const std::optional<std::string> salt = crypto::FromHex(commitment.salt);
  if (!salt) return {};
  return crypto::Sha256Hex(*salt + commitment.targets);
}

std::string FileOnDisk(std::string_view dataPath, const std::string& name) {
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return name;
  std::error_code ec;
  const std::string dir = dataPath.empty() ? std::string(".") : std::string(dataPath);
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string onDisk = entry.path().filename().string();
    if (pc::Cp437ToUtf8(onDisk) == name) return onDisk;
  }
  return name;
}

int LockDataDirectory(std::string_view dataPath, pc::FileLock& lock) {
  return lock.Take(std::string(dataPath) + std::string(kRecordFileName), 0, 0, kLockWaitMilliseconds);
}

namespace {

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
  return "interrupted";
}

bool EndingFromName(std::string_view name, Ending& ending) {
  for (const auto& [e, text] : kEndingNames) {
    if (text == name) {
      ending = e;
      return true;
    }
  }
  return false;
}

int ReadLines(std::string_view dataPath, std::vector<Line>& lines) {
  lines.clear();
  std::string contents;
  const int err = pc::ReadWholeFile(JournalName(dataPath), contents);
  if (err == pc::kFileNotFound) return pc::kNoError;
  if (err != pc::kNoError) return err;
  std::size_t start = 0;
  while (start < contents.size()) {
    const std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back({contents.substr(start), true});
      break;
    }
    lines.push_back({contents.substr(start, end - start), false});
    start = end + 1;
  }
  return pc::kNoError;
}

namespace {

// What one whole line says: an opening, the closing of the session with
// this record and trial data file, or nothing a reader takes.
struct Entry {
  enum class Kind { kNone, kOpening, kClosing, kCommit, kCall };
  Kind kind = Kind::kNone;
  Opening opening;
  Closing closing;
  std::int32_t set = 0;
  std::string commitment;
  Call call;
  std::int32_t record = 0;
  std::string trialFile;
};

Entry EntryOf(const Line& line) {
  Entry e;
  if (line.torn) return e;
  const Json j = ParseLine(line.text);
  if (!j.is_object() || !j.contains("entry") || !j["entry"].is_string()) return e;
  try {
    if (j["entry"] == "open") {
      if (ParseOpening(j, e.opening)) e.kind = Entry::Kind::kOpening;
    } else if (j["entry"] == "close") {
      e.record = j.at("record").get<std::int32_t>();
      e.trialFile = j.at("trialFile").get<std::string>();
      if (ParseClosing(j, e.closing)) e.kind = Entry::Kind::kClosing;
    } else if (j["entry"] == "commit" || j["entry"] == "call") {
      e.record = j.at("record").get<std::int32_t>();
      e.trialFile = j.at("trialFile").get<std::string>();
      if (j["entry"] == "commit") {
        e.set = j.at("set").get<std::int32_t>();
        e.commitment = j.at("sha256").get<std::string>();
        e.kind = Entry::Kind::kCommit;
      } else {
        e.call = {j.at("set").get<std::int32_t>(), j.at("card").get<std::int32_t>(), j.at("call").get<std::string>()};
        e.kind = Entry::Kind::kCall;
      }
    }
  } catch (const Json::exception&) {
    // A line of the wrong shape is not an entry; verification lists it.
    e.kind = Entry::Kind::kNone;
  }
  return e;
}

// Reading a line is parsing it, and no line depends on another: a long
// journal is read on all processors at once.
constexpr std::size_t kLinesPerWorker = 4096;

std::vector<Entry> EntriesOf(const std::vector<Line>& lines) {
  std::vector<Entry> entries(lines.size());
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), lines.size() / kLinesPerWorker + 1);
  const std::size_t share = (lines.size() + workers - 1) / workers;
  auto read = [&](std::size_t first) {
    for (std::size_t k = first; k < std::min(first + share, lines.size()); ++k) entries[k] = EntryOf(lines[k]);
  };
  std::vector<std::thread> helpers;
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(read, w * share);
  read(0);
  for (std::thread& t : helpers) t.join();
  return entries;
}

}  // namespace

std::vector<Session> SessionsOf(const std::vector<Line>& lines) {
  std::vector<Session> sessions;
  // The sessions still without a closing entry, by record and trial data
  // file, in the order they opened: a closing closes the newest of them.
  std::unordered_map<std::string, std::vector<std::size_t>> open;
  auto key = [](std::int32_t record, const std::string& trialFile) {
    return std::to_string(record) + '\0' + trialFile;
  };
  for (Entry& e : EntriesOf(lines)) {
    if (e.kind == Entry::Kind::kOpening) {
      open[key(e.opening.record, e.opening.trialFile)].push_back(sessions.size());
      sessions.push_back({std::move(e.opening), std::nullopt, {}, {}});
    } else if (e.kind != Entry::Kind::kNone) {
      const auto it = open.find(key(e.record, e.trialFile));
      if (it == open.end() || it->second.empty()) continue;
      Session& s = sessions[it->second.back()];
      if (e.kind == Entry::Kind::kCommit) {
        s.commits.emplace_back(e.set, std::move(e.commitment));
      } else if (e.kind == Entry::Kind::kCall) {
        s.calls.push_back(std::move(e.call));
      } else {
        s.closing = std::move(e.closing);
        it->second.pop_back();
      }
    }
  }
  return sessions;
}

int Writer::Open(std::string_view dataPath, Opening opening) {
  dataPath_ = dataPath;
  opening.time = NowText();
  opening_ = std::move(opening);
  if (int err = TakeMark(dataPath_, opening_.record, mark_, 0)) return err;
  const int err = AppendEntry(dataPath_, OpeningJson(opening_));
  if (err != pc::kNoError) mark_.Release();
  return err;
}

int Writer::Append(std::string_view kind, const std::vector<std::pair<std::string, std::string>>& texts,
                   const std::vector<std::pair<std::string, std::int32_t>>& numbers) {
  if (!IsOpen()) return pc::kNoError;
  Json entry = {{"entry", kind},
                {"session", opening_.session},
                {"record", opening_.record},
                {"trialFile", pc::Cp437ToUtf8(opening_.trialFile)}};
  for (const auto& [name, n] : numbers) entry[name] = n;
  for (const auto& [name, text] : texts) entry[name] = text;
  pc::FileLock lock;
  if (int err = LockDataDirectory(dataPath_, lock)) return err;
  return AppendEntry(dataPath_, std::move(entry));
}

int Writer::Commit(const Commitment& commitment) {
  commitments_.push_back(commitment);
  return Append("commit", {{"sha256", CommitmentSha256(commitment)}}, {{"set", commitment.set}});
}

int Writer::JournalCall(const Call& call) {
  return Append("call", {{"call", call.call}}, {{"set", call.set}, {"card", call.card}});
}

int Writer::Close(Closing closing) {
  if (!IsOpen()) return pc::kNoError;
  closing.trialSha256 = FileSha256(dataPath_ + opening_.trialFile);
  if (!opening_.rawFile.empty()) closing.rawSha256 = FileSha256(dataPath_ + opening_.rawFile);
  if (!opening_.decoyFile.empty()) closing.decoySha256 = FileSha256(dataPath_ + opening_.decoyFile);
  closing.commitments = commitments_;
  closing.time = NowText();
  pc::FileLock lock;
  int err = LockDataDirectory(dataPath_, lock);
  if (err == pc::kNoError) err = AppendEntry(dataPath_, ClosingJson(opening_, closing));
  mark_.Release();
  return err;
}

namespace {

int AppendLocked(std::string_view dataPath, Json entry) {
  pc::FileLock lock;
  if (int err = LockDataDirectory(dataPath, lock)) return err;
  return AppendEntry(dataPath, std::move(entry));
}

}  // namespace

int JournalSenderOpening(std::string_view dataPath, const SenderOpening& o) {
  return AppendLocked(dataPath, {{"entry", "sender-open"},
                                 {"session", o.session},
                                 {"receiver", o.receiver},
                                 {"sets", o.sets},
                                 {"seconds", o.seconds},
                                 {"program", "vsptest3"},
                                 {"version", VESP_VERSION},
                                 {"host", HostName()},
                                 {"time", NowText()}});
}

int JournalSenderClosing(std::string_view dataPath, const SenderClosing& c) {
  return AppendLocked(dataPath, {{"entry", "sender-close"},
                                 {"session", c.session},
                                 {"cardsShown", c.cardsShown},
                                 {"ended", c.ended},
                                 {"detail", c.detail},
                                 {"time", NowText()}});
}

int CloseInterruptedSessions(std::string_view dataPath, int& closed) {
  closed = 0;
  if (!pc::FileExists(JournalName(dataPath))) return pc::kNoError;
  pc::FileLock lock;
  if (int err = LockDataDirectory(dataPath, lock)) return err;
  std::vector<Line> lines;
  if (int err = ReadLines(dataPath, lines)) return err;
  for (const Session& s : SessionsOf(lines)) {
    if (s.closing) continue;
    pc::FileLock mark;
    if (TakeMark(dataPath, s.opening.record, mark, 0) != pc::kNoError) continue;  // its station is running it
    Closing c;
    c.ended = Ending::kInterrupted;
    c.detail = "found open at a later start";
    CountFromTrialFile(dataPath, s.opening, c);
    c.trialSha256 = FileSha256(std::string(dataPath) + FileOnDisk(dataPath, s.opening.trialFile));
    if (!s.opening.rawFile.empty()) {
      c.rawSha256 = FileSha256(std::string(dataPath) + FileOnDisk(dataPath, s.opening.rawFile));
    }
    if (!s.opening.decoyFile.empty()) {
      c.decoySha256 = FileSha256(std::string(dataPath) + FileOnDisk(dataPath, s.opening.decoyFile));
    }
    c.time = NowText();
    if (int err = AppendEntry(dataPath, ClosingJson(s.opening, c))) return err;
    ++closed;
  }
  return pc::kNoError;
}

}  // namespace journal
