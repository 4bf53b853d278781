// Verification of a data directory against its journal.
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "crypto/crypto.h"
#include "journal/flatjson.h"
#include "journal/journal.h"
#include "platform/cp437.h"
#include "tables/tables.h"
#include "tables/testkinds.h"

namespace journal {

namespace {

const std::string kJournal(kJournalFileName);

std::string LineText(std::size_t k) { return "line " + std::to_string(k); }

// The chain: every whole line an entry, each naming the hash of the line
// before it.
void CheckChain(const std::vector<Line>& lines, std::vector<Finding>& findings) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string where = LineText(k + 1);
    if (lines[k].torn) {
      findings.push_back(
          {Finding::Kind::kTornEntry, kJournal, where + " is torn (it has no line end) and is no entry"});
      continue;
    }
    const Json j = ParseLine(lines[k].text);
    if (!j.is_object() || !j.contains("prev") || !j["prev"].is_string() || !j.contains("entry")) {
      findings.push_back({Finding::Kind::kDamagedEntry, kJournal, where + " is not a journal entry"});
      continue;
    }
    const std::string expected = crypto::Sha256Hex(k == 0 ? std::string() : lines[k - 1].text);
    if (j["prev"].get<std::string>() != expected) {
      findings.push_back({Finding::Kind::kBrokenChain, kJournal,
                          where + " does not follow the line before it: an entry was removed, changed or moved"});
    }
  }
}

struct RecordIds {
  // File name (UTF-8, as the journal names it) and session digits, from record 1.
  std::vector<std::pair<std::string, std::string>> byNumber;
};

int ReadRecords(std::string_view dataPath, RecordIds& ids) {
  const std::string name = std::string(dataPath) + std::string(kRecordFileName);
  if (!pc::FileExists(name)) return pc::kNoError;
  std::string table;
  if (int err = pc::ReadWholeFile(name, table)) return err;
  const std::int32_t count = RecordCount(static_cast<std::int64_t>(table.size()), kTestRecordLength);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::string_view record = std::string_view(table).substr(static_cast<std::size_t>(k) * kTestRecordLength);
    ids.byNumber.emplace_back(pc::Cp437ToUtf8(GetText(record, kRecFileName)), GetText(record, kRecSessionNumber));
  }
  return pc::kNoError;
}

bool RecordMatches(const RecordIds& ids, const Opening& o) {
  if (o.record < 1 || static_cast<std::size_t>(o.record) > ids.byNumber.size()) return false;
  const auto& [fileName, digits] = ids.byNumber[static_cast<std::size_t>(o.record) - 1];
  return fileName == o.trialFile && digits == SessionDigits(o.session);
}

void CheckFile(std::string_view dataPath, const std::string& fileName, const std::string& recorded,
               const std::string& trialFile, std::vector<Finding>& findings) {
  const std::string name = std::string(dataPath) + FileOnDisk(dataPath, fileName);
  if (!pc::FileExists(name)) {
    findings.push_back({Finding::Kind::kFileChanged, trialFile, fileName + " is gone"});
  } else if (FileSha256(name) != recorded) {
    findings.push_back({Finding::Kind::kFileChanged, trialFile, fileName + " was changed after its session closed"});
  }
}

// The card lines of a raw-data file: set, card, target's name, call's name.
struct CardLine {
  std::int32_t set = 0, card = 0;
  std::string target, call;
};

std::vector<CardLine> ReadCardLines(std::string_view dataPath, const std::string& rawFile) {
  std::vector<CardLine> lines;
  std::string contents;
  if (rawFile.empty() || pc::ReadWholeFile(std::string(dataPath) + FileOnDisk(dataPath, rawFile), contents)) {
    return lines;
  }
  std::istringstream in(contents);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    CardLine line;
    if (fields >> line.set >> line.card >> line.target >> line.call) lines.push_back(line);
  }
  return lines;
}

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
void CheckCommitments(const Session& s, const std::vector<CardLine>& raw, std::vector<Finding>& findings) {
  const Opening& o = s.opening;
  std::map<std::int32_t, std::string> committed(s.commits.begin(), s.commits.end());
  std::map<std::int32_t, std::string> revealed;
  std::set<std::int32_t> reported;
  for (const Commitment& c : s.closing->commitments) {
    const std::string set = "set " + std::to_string(c.set);
    const auto it = committed.find(c.set);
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
    if (s.closing->ended == Ending::kInterrupted) {
      findings.push_back({Finding::Kind::kNotRevealed, o.trialFile,
                          "set " + std::to_string(set) + " was committed and, the session interrupted, not revealed"});
    } else {
      Broken(findings, o, "set " + std::to_string(set) + " was committed and never revealed");
    }
  }
  for (const CardLine& line : raw) {
    const auto it = revealed.find(line.set);
    if (it == revealed.end() || line.card < 1 || line.card > 25) continue;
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
void CheckCalls(const Session& s, const std::vector<CardLine>& raw, std::vector<Finding>& findings) {
  if (s.calls.empty()) return;
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> calls;
  for (const Call& c : s.calls) calls.emplace(std::make_pair(c.set, c.card), c.call);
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

std::string Progress(const Opening& o, const Closing& c) {
  const std::optional<TestKind> kind = KindOfCode(o.test);
  return std::to_string(c.done) + " of " + std::to_string(o.planned) +
         (kind && FlipsCoins(*kind) ? " trials" : " sets");
}

void CheckSession(std::string_view dataPath, const Session& s, const RecordIds& ids, std::vector<Finding>& findings) {
  const Opening& o = s.opening;
  if (!RecordMatches(ids, o)) {
    findings.push_back({Finding::Kind::kRecordGone, o.trialFile,
                        "record " + std::to_string(o.record) + " of " + std::string(kRecordFileName) + " is gone"});
  }
  if (!s.closing) {
    findings.push_back(
        {Finding::Kind::kStillOpen, o.trialFile, "opened " + o.time + " and not closed (running, or interrupted)"});
    return;
  }
  const Closing& c = *s.closing;
  CheckFile(dataPath, o.trialFile, c.trialSha256, o.trialFile, findings);
  if (!o.rawFile.empty()) CheckFile(dataPath, o.rawFile, c.rawSha256, o.trialFile, findings);
  if (!o.decoyFile.empty()) CheckFile(dataPath, o.decoyFile, c.decoySha256, o.trialFile, findings);
  const std::optional<TestKind> kind = KindOfCode(o.test);
  const std::vector<CardLine> raw =
      kind && CallsCards(*kind) ? ReadCardLines(dataPath, o.rawFile) : std::vector<CardLine>();
  CheckCommitments(s, raw, findings);
  CheckCalls(s, raw, findings);
  const std::string ended =
      EndingName(c.ended) + (c.detail.empty() ? "" : " (" + c.detail + ")") + ", " + Progress(o, c);
  if (c.ended == Ending::kInterrupted) {
    findings.push_back({Finding::Kind::kInterrupted, o.trialFile, ended});
  } else if (c.ended != Ending::kCompleted) {
    findings.push_back({Finding::Kind::kEndedEarly, o.trialFile, ended});
  }
}

}  // namespace

bool Finding::IsDamage() const {
  switch (kind) {
    case Kind::kBrokenChain:
    case Kind::kTornEntry:
    case Kind::kDamagedEntry:
    case Kind::kFileChanged:
    case Kind::kRecordGone:
    case Kind::kCommitmentBroken: return true;
    default: return false;
  }
}

int Verification::ExitStatus() const {
  for (const Finding& f : findings)
    if (f.IsDamage()) return 1;
  return 0;
}

std::string FindingLine(const Finding& finding) {
  return finding.file + ": " + (finding.IsDamage() ? "DAMAGED: " : "") + finding.text;
}

Verification VerifyDataDirectory(std::string_view dataPath) {
  Verification v;
  std::vector<Line> lines;
  if (ReadLines(dataPath, lines) != pc::kNoError) {
    v.findings.push_back({Finding::Kind::kDamagedEntry, kJournal, "cannot be read"});
    return v;
  }
  CheckChain(lines, v.findings);
  RecordIds ids;
  if (ReadRecords(dataPath, ids) != pc::kNoError) {
    v.findings.push_back({Finding::Kind::kRecordGone, std::string(kRecordFileName), "cannot be read"});
  }
  std::set<std::int32_t> journalled;
  for (const Session& s : SessionsOf(lines)) {
    CheckSession(dataPath, s, ids, v.findings);
    if (RecordMatches(ids, s.opening)) journalled.insert(s.opening.record);
  }
  for (std::size_t k = 0; k < ids.byNumber.size(); ++k) {
    const auto record = static_cast<std::int32_t>(k + 1);
    if (journalled.count(record) == 0) {
      v.findings.push_back({Finding::Kind::kNotJournalled, ids.byNumber[k].first,
                            "record " + std::to_string(record) +
                                " has no journal entry (recorded before the journal, "
                                "or by another program)"});
    }
  }
  return v;
}

}  // namespace journal
