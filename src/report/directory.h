// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a data directory as it is, without writing anything into it: the
// test record table, the subject table, and each selected session's trial
// data file (and raw-data file). Damaged data never stops the reading: each
// problem becomes a warning of its session, or of the directory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datafiles/datafiles.h"
#include "report/selection.h"

namespace report {

// One line of a raw-data file: a card (target and call named) or a flip.
struct RawLine {
  std::int32_t trial = 0, number = 0;
  std::string target, call;  // card names; empty for flips
  std::int32_t flip = 0;     // +1 or -1; 0 for cards
  std::int32_t soFar = 0;    // matches so far in the set, or the trial sum so far
};

// What the session journal (VTJOURNL.LOG) says of a session. A session
// recorded before the journal existed, or by the DOS program, has no entry.
struct JournalFacts {
  bool journalled = false;
  std::string source;        // "classic", "system" or "device:PATH"
  std::int32_t planned = 0;  // sets or trials, from the opening entry
  bool closed = false;       // a closing entry follows
  std::int32_t done = 0;     // sets or trials with their line, from the closing entry
  std::string ended;         // "completed", "stopped", "interrupted", "file-error", "source-failure", "link-lost"
  std::string detail;        // how, e.g. "Esc after trial 2"
  std::string study;         // the study it ran under (vsptest3 --study), empty for none
};

// A session's decoys (its negative control): the decoy targets against
// the same calls, or the decoy runs' flips in the trials' aims.
struct DecoyTally {
  std::int64_t n = 0;     // cards called, or flips
  std::int64_t hits = 0;  // decoys matching the call, or decoy flips in the aimed direction
  // The same per set of cards or per trial, in the file's order.
  struct Step {
    std::int64_t n = 0, hits = 0;
  };
  std::vector<Step> steps;
};

// A session as its files give it. Texts are UTF-8 with trailing blanks and
// zero bytes removed.
struct SessionData {
  std::int32_t record = 0;  // number in VTRECORD.TBL, from 1
  std::string file;         // trial data file name, the record's bytes (it names a file on disk)
  std::string test;         // "CL", "PC", "TL", "KN" or "BL" (upper case)
  std::string code;         // subject file code: the name's part after the point
  std::string subject;      // the subject's name: subject table, else the record
  std::int32_t session = 0;
  std::string date;  // yyyy-mm-dd, empty when the record's date cannot be read
  std::string time;
  std::int32_t planned = 0;       // number of trials when the session began
  std::int32_t correctCalls = 0;  // as the record holds it
  bool summarySaved = false;      // closing notes written (not the zero bytes of a new record)
  std::string beginNotes, closingNotes;
  std::vector<datafiles::TrialLine> lines;  // the trial lines that read as six numbers, in file order
  bool trialsRead = false;                  // the trial data file was found and read
  bool rawRead = false;                     // a raw-data file was found and read
  std::vector<RawLine> raw;
  std::optional<DecoyTally> decoy;  // when the session's decoy file was read
  std::vector<std::string> warnings;
  JournalFacts journal;
};

struct DirectoryData {
  std::string dataPath;               // the directory read, ending in "/"
  std::vector<SessionData> sessions;  // selected sessions, in record order
  // The other sessions of the directory, read as well: the families of the
  // multiplicity corrections hold them whatever the selection.
  std::vector<SessionData> others;
  // Sessions the date filters left out, by subject code and test.
  std::map<std::pair<std::string, std::string>, int> leftOut;
  std::vector<std::string> warnings;
};

struct ReadOptions {
  // Keep the raw-data lines of psychokinesis and baseline sessions too (one
  // line per flip, held in memory: RawDataReader streams them instead).
  // Card sessions' raw data are always read when present: they tell how
  // many cards a set cut short had.
  bool allRaw = false;
  // Called after each session read with (done, total).
  std::function<void(std::size_t, std::size_t)> progress;
};

// The names of a directory by their upper-case form, so that files copied
// from a DOS disk are found whatever their case, with one listing.
class NameIndex {
 public:
  explicit NameIndex(const std::string& dir);
  // The name as it is on disk; empty when there is none.
  std::string Find(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::string> names_;
};

// The raw-data files of a data directory, one session at a time, for
// outputs that write them line by line.
class RawDataReader {
 public:
  explicit RawDataReader(const std::string& dataPath) : dataPath_(dataPath), names_(dataPath) {}
  // Calls each for every readable line of the session's raw-data file;
  // false when the session has no such file or it cannot be read.
  bool ForEach(const SessionData& session, const std::function<void(const RawLine&)>& each) const;

 private:
  std::string dataPath_;
  NameIndex names_;
};

// The data directory of dir: the data path of its VSPSETUP.TBL when it holds
// one (a relative path taken from dir), else dir itself when it holds
// VTRECORD.TBL, as it also does when the setup's data directory cannot be
// found. The reason instead when there is none.
struct DataDirectory {
  std::string path;  // ending in "/"
};
[[nodiscard]] pc::TextResult<DataDirectory> FindDataDirectory(const std::string& dir);

// The sites of a publication repository (or a clone of it): each folder
// sites/<site>/data holding a session journal, by site name. None for a
// directory that is not one.
struct PublishedSite {
  std::string name;
  std::string dataPath;  // ending in "/"
};
std::vector<PublishedSite> PublishedSites(const std::string& dir);

// Reads the selected sessions of a data directory. Gives the reason
// instead only when the test record table cannot be read at all.
[[nodiscard]] pc::TextResult<DirectoryData> ReadDataDirectory(const std::string& dataPath, const Selection& selection,
                                                              const ReadOptions& options);

// The pieces of the reading: a record of VTRECORD.TBL as a session without
// its files; a trial data file's text and a raw-data file's text added to it.
SessionData SessionFromRecord(std::string_view record, std::int32_t number);
void ReadTrialText(std::string_view text, SessionData& session);
void ReadRawText(std::string_view text, SessionData& session);

}  // namespace report
