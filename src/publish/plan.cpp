// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/plan.h"

#include "crypto/crypto.h"
#include "datafiles/datafiles.h"
#include "journal/journal.h"
#include "platform/files.h"

using datafiles::kRecordFileName;
using datafiles::kSubjectFileName;

namespace publish {
namespace {

// The journal up to the end of its last whole line: a line still being
// written is left for the next publication.
std::string WholeLines(const std::string& text) {
  // "a\nb\nc" gives "a\nb\n"; a text without a line end gives an empty one.
  const std::size_t end = text.rfind('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Adds a table when it exists; a missing one is simply not published.
std::string AddTable(const std::string& dataPath, std::string_view name, Plan& plan) {
  // An empty result means no problem, whether the table was added or is missing; any other read
  // error is returned as text.
  pc::Result<std::string> bytes = pc::ReadWholeFile(dataPath + std::string(name));
  if (bytes.error() == pc::kFileNotFound) return {};
  if (!bytes) return std::string(name) + ": cannot be read (error " + std::to_string(bytes.error()) + ")";
  plan.tables.push_back({std::string(name), std::move(*bytes)});
  return {};
}

// Adds a session's file; one recorded as missing at the close stays missing.
void AddSessionFile(const std::string& dataPath, const std::string& name, const std::string& recorded, Plan& plan) {
  const std::string onDisk = journal::FileOnDisk(dataPath, name);
  // Only an empty hash together with an absent file is passed over. A file with a recorded hash
  // that has since gone is still planned, so that CopyVerified reports it instead of the loss
  // going unnoticed.
  if (recorded.empty() && !pc::FileExists(dataPath + onDisk)) return;
  plan.sessions.push_back({onDisk, recorded});
}

constexpr std::size_t kCopyChunk = 1 << 20;

}  // namespace

// Each chunk is read once and that same buffer is both hashed and written, so the digest speaks
// for the bytes copied even if the source file changes meanwhile.
pc::TextResult<> CopyVerified(const std::string& dataPath, const SessionFile& file, const std::string& to) {
  pc::File from, copy;
  int err = from.Open(dataPath + file.name, pc::File::Mode::kRead);
  if (err != pc::kNoError) return file.name + ": cannot be read (error " + std::to_string(err) + "); not published";
  err = copy.Open(to + file.name, pc::File::Mode::kCreate);
  if (err != pc::kNoError) return to + file.name + ": cannot be written (error " + std::to_string(err) + ")";
  crypto::Sha256 hash;
  std::string chunk(kCopyChunk, '\0');
  // Ends on an error or on a read of 0 bytes, the end of the file. A file of 2.5 MiB takes reads
  // of 1, 1 and 0.5 MiB and then the empty one.
  for (std::int64_t offset = 0;;) {
    const pc::Result<std::size_t> read = from.ReadAt(offset, chunk.data(), chunk.size());
    err = read.error();
    const std::size_t got = read.value_or(0);
    if (err != pc::kNoError || got == 0) break;
    hash.Update(std::string_view(chunk.data(), got));
    err = copy.WriteAt(offset, chunk.data(), got);
    if (err != pc::kNoError) break;
    offset += static_cast<std::int64_t>(got);
  }
  copy.Close();
  std::string problem;
  // A read or write error is reported first, since the digest of a partial copy would only suggest
  // a changed file.
  if (err != pc::kNoError) {
    problem = file.name + ": cannot be copied (error " + std::to_string(err) + ")";
  } else if (hash.HexDigest() != file.sha256) {
    problem = file.name + ": differs from the SHA-256 the journal recorded at its close; not published";
  }
  if (problem.empty()) return {};
  (void)pc::RemoveFile(to + file.name);
  return problem;
}

// An empty `published` fits any journal, as at a first publication; one longer than `current`
// never fits.
bool JournalContinues(const std::string& published, const std::string& current) {
  return current.compare(0, published.size(), published) == 0;
}

// The journal is the first table whenever there are tables at all. PublishNew relies on this: it
// takes the front table as the journal and no tables as nothing to publish.
pc::TextResult<Plan> PlanPublication(const std::string& dataPath, const std::set<std::string>& published) {
  Plan plan;
  const pc::Result<std::string> read = pc::ReadWholeFile(dataPath + std::string(journal::kJournalFileName));
  if (read.error() == pc::kFileNotFound) return plan;  // no session recorded yet
  if (!read)
    return std::string(journal::kJournalFileName) + ": cannot be read (error " + std::to_string(read.error()) + ")";
  std::string journalText = WholeLines(*read);
  std::vector<journal::Line> lines;
  std::size_t start = 0;
  // WholeLines left a text that is empty or ends in a line end, so the search below always finds
  // one and the last step lands exactly on the size.
  while (start < journalText.size()) {
    const std::size_t end = journalText.find('\n', start);
    lines.push_back({journalText.substr(start, end - start), false});
    start = end + 1;
  }
  // The text is moved away here, so the lines must have been cut from it before.
  plan.tables.push_back({std::string(journal::kJournalFileName), std::move(journalText)});
  for (std::string_view table : {kRecordFileName, kSubjectFileName}) {
    if (std::string problem = AddTable(dataPath, table, plan); !problem.empty()) return problem;
  }
  for (const journal::SessionEntries& s : journal::SessionsOf(lines)) {
    if (!s.closing) {
      ++plan.stillOpen;
      continue;
    }
    // The trial data file stands for the whole session: once it is published, the raw-data and
    // decoy files are not looked at either.
    if (published.count(journal::FileOnDisk(dataPath, s.opening.trialFile)) != 0) continue;
    AddSessionFile(dataPath, s.opening.trialFile, s.closing->trialSha256, plan);
    if (!s.opening.rawFile.empty()) AddSessionFile(dataPath, s.opening.rawFile, s.closing->rawSha256, plan);
    if (!s.opening.decoyFile.empty()) AddSessionFile(dataPath, s.opening.decoyFile, s.closing->decoySha256, plan);
    plan.sessionNames.push_back(std::to_string(s.opening.session) + " (" + s.opening.trialFile + ")");
  }
  return plan;
}

}  // namespace publish
