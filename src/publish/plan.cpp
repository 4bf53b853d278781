#include "publish/plan.h"

#include "crypto/crypto.h"
#include "journal/journal.h"
#include "platform/files.h"
#include "tables/tables.h"

namespace publish {
namespace {

// The journal up to the end of its last whole line: a line still being
// written is left for the next publication.
std::string WholeLines(const std::string& text) {
  const std::size_t end = text.rfind('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Adds a table when it exists; a missing one is simply not published.
std::string AddTable(const std::string& dataPath, std::string_view name, Plan& plan) {
  std::string bytes;
  const int err = pc::ReadWholeFile(dataPath + std::string(name), bytes);
  if (err == pc::kFileNotFound) return {};
  if (err != pc::kNoError) return std::string(name) + ": cannot be read (error " + std::to_string(err) + ")";
  plan.tables.push_back({std::string(name), std::move(bytes)});
  return {};
}

// Adds a session's file after checking it against the hash its closing
// entry recorded; a file recorded as missing at the close stays missing.
std::string AddSessionFile(const std::string& dataPath, const std::string& name, const std::string& recorded,
                           Plan& plan) {
  const std::string onDisk = journal::FileOnDisk(dataPath, name);
  std::string bytes;
  const int err = pc::ReadWholeFile(dataPath + onDisk, bytes);
  if (err == pc::kFileNotFound && recorded.empty()) return {};
  if (err != pc::kNoError) return onDisk + ": cannot be read (error " + std::to_string(err) + "); not published";
  if (crypto::Sha256Hex(bytes) != recorded) {
    return onDisk + ": differs from the SHA-256 the journal recorded at its close; not published";
  }
  plan.sessions.push_back({onDisk, std::move(bytes)});
  return {};
}

}  // namespace

bool JournalContinues(const std::string& published, const std::string& current) {
  return current.compare(0, published.size(), published) == 0;
}

std::string PlanPublication(const std::string& dataPath, const std::set<std::string>& published, Plan& plan) {
  plan = {};
  std::string journalText;
  int err = pc::ReadWholeFile(dataPath + std::string(journal::kJournalFileName), journalText);
  if (err == pc::kFileNotFound)
    return "no session journal (" + std::string(journal::kJournalFileName) + ") in " + dataPath;
  if (err != pc::kNoError)
    return std::string(journal::kJournalFileName) + ": cannot be read (error " + std::to_string(err) + ")";
  journalText = WholeLines(journalText);
  std::vector<journal::Line> lines;
  std::size_t start = 0;
  while (start < journalText.size()) {
    const std::size_t end = journalText.find('\n', start);
    lines.push_back({journalText.substr(start, end - start), false});
    start = end + 1;
  }
  plan.tables.push_back({std::string(journal::kJournalFileName), std::move(journalText)});
  for (std::string_view table : {kRecordFileName, kSubjectFileName}) {
    if (std::string problem = AddTable(dataPath, table, plan); !problem.empty()) return problem;
  }
  for (const journal::Session& s : journal::SessionsOf(lines)) {
    if (!s.closing) {
      ++plan.stillOpen;
      continue;
    }
    if (published.count(journal::FileOnDisk(dataPath, s.opening.trialFile)) != 0) continue;
    if (std::string problem = AddSessionFile(dataPath, s.opening.trialFile, s.closing->trialSha256, plan);
        !problem.empty()) {
      return problem;
    }
    if (!s.opening.rawFile.empty()) {
      if (std::string problem = AddSessionFile(dataPath, s.opening.rawFile, s.closing->rawSha256, plan);
          !problem.empty()) {
        return problem;
      }
    }
    plan.sessionNames.push_back(std::to_string(s.opening.session) + " (" + s.opening.trialFile + ")");
  }
  return {};
}

}  // namespace publish
