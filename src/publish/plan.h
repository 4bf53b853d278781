// What a publication holds of a data directory: the journal's whole lines,
// the record and subject tables, and the files of every session the journal
// has closed, each checked against the hash its closing entry recorded.
// Reading only; nothing here knows of git.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace publish {

// One file as it is to be published, under the site's data folder.
struct PublishedFile {
  std::string name;  // the file's name on disk, without the directory
  std::string bytes;
};

struct Plan {
  std::vector<PublishedFile> tables;      // VTJOURNL.LOG (its whole lines), VTRECORD.TBL, VTSUBJCT.TBL
  std::vector<PublishedFile> sessions;    // trial and raw-data files of closed sessions
  std::vector<std::string> sessionNames;  // "42 (CL000042.001)", one per session not yet published
  std::size_t stillOpen = 0;              // sessions left for a later publication
};

// Reads the data directory (ending in "/") into a plan of what is not yet
// published: sessions whose trial data file is among `published` are left
// out. A closed session's file whose SHA-256 differs from its closing entry
// is never published: the plan fails with a message naming the file.
// Returns an empty text on success.
std::string PlanPublication(const std::string& dataPath, const std::set<std::string>& published, Plan& plan);

// True when `published` (a journal as it was published) is where `current`
// begins: a journal only grows.
bool JournalContinues(const std::string& published, const std::string& current);

}  // namespace publish
