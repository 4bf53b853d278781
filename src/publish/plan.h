// SPDX-License-Identifier: GPL-3.0-or-later
// What a publication holds of a data directory: the journal's whole lines,
// the record and subject tables, and the files of every session the journal
// has closed, each copied only when its bytes are those whose hash the
// closing entry recorded. Files only; nothing here knows of git.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/result.h"

namespace publish {

// A table as it is to be published.
struct PublishedFile {
  std::string name;  // the file's name on disk, without the directory
  std::string bytes;
};

// A session's file and the SHA-256 its closing entry recorded.
struct SessionFile {
  std::string name;  // the file's name on disk, without the directory
  std::string sha256;
};

struct Plan {
  std::vector<PublishedFile> tables;      // VTJOURNL.LOG (its whole lines), VTRECORD.TBL, VTSUBJCT.TBL
  std::vector<SessionFile> sessions;      // trial data, raw-data and decoy files of closed sessions
  std::vector<std::string> sessionNames;  // "42 (CL000042.001)", one per session not yet published
  std::size_t stillOpen = 0;              // sessions left for a later publication
};

// Reads the data directory (ending in "/") into a plan of what is not yet
// published: sessions whose trial data file is among `published` are left
// out. A data directory without a journal yet has nothing to publish.
// What could not be read instead.
[[nodiscard]] pc::TextResult<Plan> PlanPublication(const std::string& dataPath, const std::set<std::string>& published);

// Copies a session's file into the directory `to` (ending in "/"), hashing
// the bytes as they are copied. Bytes other than those the journal hashed
// are never published: the copy is removed and the reason names the file.
[[nodiscard]] pc::TextResult<> CopyVerified(const std::string& dataPath, const SessionFile& file,
                                            const std::string& to);

// True when `published` (a journal as it was published) is where `current`
// begins: a journal only grows.
bool JournalContinues(const std::string& published, const std::string& current);

}  // namespace publish
