// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/directory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "journal/journal.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "values/values.h"

using datafiles::DecoyFileName;
using datafiles::FieldSpan;
using datafiles::GetInt16;
using datafiles::GetText;
using datafiles::kRecBeginNotes;
using datafiles::kRecClosingNotes;
using datafiles::kRecCorrect;
using datafiles::kRecFileName;
using datafiles::kRecordFileName;
using datafiles::kRecSessionNumber;
using datafiles::kRecSubjectName;
using datafiles::kRecTestDate;
using datafiles::kRecTestTime;
using datafiles::kRecTrials;
using datafiles::kSetupFileName;
using datafiles::kSubjectFileCode;
using datafiles::kSubjectFileName;
using datafiles::kSubjectName;
using datafiles::kSubjectRecordLength;
using datafiles::kTestRecordLength;
using datafiles::ParseNumberToken;
using datafiles::ParseTrialLine;
using datafiles::RawFileName;
using datafiles::ReadSetupFile;
using datafiles::RecordCount;
using datafiles::RoundedInRange;
using datafiles::SetupValues;
using datafiles::TrialLine;
using values::ErrorText;

namespace report {

namespace {

// Warnings about unreadable lines stop after this many per file.
constexpr int kMaxLineWarnings = 5;

// The blanks and zero bytes a record's text fields are padded with.
constexpr std::string_view kFieldPadding{" \0", 2};

// A field's text without the padding after it.
std::string Unpadded(std::string_view text) { return values::Trim(text, values::TrimEnds::kTrailing, kFieldPadding); }

// Padding is cut while the text is still code page 437, one byte to a character, and the rest
// becomes UTF-8. File names do not go through here: SessionFromRecord keeps their bytes as they
// are, since they are used to find files on disk.
std::string FieldText(std::string_view record, FieldSpan f) { return pc::Cp437ToUtf8(Unpadded(GetText(record, f))); }

// Callers append a file name straight to the result, so the slash has to be there: "data" gives
// "data/", and "data/" stays as it is. An empty name means the working directory and must not
// become "/", the root.
std::string WithSlash(std::string dir) {
  if (dir.empty()) return "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

using pc::host::FileContents;

// Stands for a read that was not tried because the NameIndex holds no such name, so that
// ReadSessionFiles can handle an absent file and a failed read with one test of the status.
FileContents Missing() {
  FileContents missing;
  missing.status = FileContents::Status::kMissing;
  return missing;
}

// The words follow a file name and a colon in a warning. Callers come here after finding a status
// other than kRead; that case is listed so that the switch names each status.
std::string ErrorText(const FileContents& read) {
  switch (read.status) {
    case FileContents::Status::kMissing: return "it is missing";
    case FileContents::Status::kNotRegular: return "it is not a regular file";
    case FileContents::Status::kRead:
    case FileContents::Status::kUnreadable: break;
  }
  // Here the read carries its own reason in why; the two cases above need no more than their fixed
  // words.
  return "it cannot be read: " + read.why;
}

// Splits text into lines, without their CR LF; a DOS end-of-file mark ends it.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  // Both positions are bytes in text, and the views handed to each point into it, so a callback
  // that keeps a line has to copy it.
  std::size_t start = 0, number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line feed still counts: end becomes the size of the text, start then
    // passes it and the loop ends.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The mark (0x1A) counts at the start of a line, and whatever follows it is dropped. One
    // further along a line does not end the text.
    if (!line.empty() && line.front() == '\x1a') return;
    // Blank lines are counted before they are skipped, so that the numbers in warnings match the
    // lines of the file: "a", a blank line and "b" reach the callback as 1 and 3.
    ++number;
    if (line.find_first_not_of(" \t") != std::string_view::npos) each(line, number);
    start = end + 1;
  }
}

// The count goes on rising past the limit although no more warnings are added; NoteMoreUnreadable
// needs the full number at the end.
void NoteUnreadable(SessionData& s, const char* what, std::size_t number, std::string_view line, int& count) {
  if (++count > kMaxLineWarnings) return;
  // The line is cut to 40 bytes before the conversion: a cut in the UTF-8 text could fall inside a
  // character. A shorter line is taken whole.
  std::string shown = pc::Cp437ToUtf8(line.substr(0, 40));
  s.warnings.push_back(std::string(what) + " line " + std::to_string(number) + " does not read as six numbers: \"" +
                       shown + "\"; left out");
}

// To be called once the whole text is read. With 8 unreadable lines the first 5 have warnings of
// their own and this adds one for the 3 left.
void NoteMoreUnreadable(SessionData& s, const char* what, int count) {
  if (count > kMaxLineWarnings)
    s.warnings.push_back(std::to_string(count - kMaxLineWarnings) + " more unreadable " + what + " lines left out");
}

// Leaves value as it was when the token is no number or has no rounded value within 32 bits, so
// that a caller's default stands after a false return.
bool IsNumberToken(std::string_view token, std::int32_t& value) {
  const std::optional<double> d = ParseNumberToken(token);
  const std::optional<long long> rounded = d ? RoundedInRange(*d, INT32_MIN, INT32_MAX) : std::nullopt;
  if (!rounded) return false;
  value = static_cast<std::int32_t>(*rounded);
  return true;
}

// A run of blanks, tabs and commas separates like a single one, so "1, 2,,3" gives three tokens
// and no empty one. The tokens are views into line and last no longer than its text.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',')) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != ',') ++pos;
    if (pos > start) tokens.push_back(line.substr(start, pos - start));
  }
  return tokens;
}

// A raw line: trial, number, then either two card names and the matches so
// far, or the flip and the trial sum so far (and the running total).
bool ParseRawLine(std::string_view line, bool cards, RawLine& raw) {
  // Five tokens are needed in both layouts, though a flip line has just its first four read;
  // further ones are ignored. On a false return raw may be partly filled, so the caller has to
  // throw it away.
  std::vector<std::string_view> t = Tokens(line);
  if (t.size() < 5 || !IsNumberToken(t[0], raw.trial) || !IsNumberToken(t[1], raw.number)) return false;
  if (cards) {
    raw.target = pc::Cp437ToUtf8(t[2]);
    raw.call = pc::Cp437ToUtf8(t[3]);
    return IsNumberToken(t[4], raw.soFar);
  }
  // A flip is counted as a step up or down, so a number other than +1 or -1 makes the whole line
  // unreadable.
  return IsNumberToken(t[2], raw.flip) && (raw.flip == 1 || raw.flip == -1) && IsNumberToken(t[3], raw.soFar);
}

// Looks at the field's own bytes, because FieldText turns zero bytes and blanks alike into empty
// text. The difference tells a record whose closing notes were not yet written from one saved with
// blank notes.
bool AllZeroBytes(std::string_view record, FieldSpan f) {
  std::string field = GetText(record, f);
  return std::all_of(field.begin(), field.end(), [](char c) { return c == '\0'; });
}

// Parses the lines of a raw-data file: each readable one to `each`, the
// numbers of the others to `bad`.
void ParseRawText(std::string_view text, bool cards, const std::function<void(const RawLine&)>& each,
                  const std::function<void(std::size_t)>& bad) {
  ForEachLine(text, [&](std::string_view line, std::size_t number) {
    // A new RawLine for each line, so that what a half-read line left behind cannot show up in the
    // next one.
    RawLine raw;
    if (ParseRawLine(line, cards, raw)) {
      each(raw);
    } else {
      bad(number);
    }
  });
}

}  // namespace

// The directory is listed once, here; files made later are not found. Of two names that differ
// only in case, the one listed first is kept. The upper-case key is made before emplace moves the
// name, since std::move by itself moves nothing.
NameIndex::NameIndex(const std::string& dir) {
  for (std::string& name : pc::host::DirectoryNames(dir)) names_.emplace(Upper(name), std::move(name));
}

// Callers have to test for the empty result before they join it to a directory, or they would be
// opening the directory itself.
std::string NameIndex::Find(const std::string& name) const {
  auto it = names_.find(Upper(name));
  return it == names_.end() ? std::string() : it->second;
}

// Both false returns come before the first call of each, so a caller that gets false has been
// given no lines.
bool RawDataReader::ForEach(const SessionData& session, const std::function<void(const RawLine&)>& each) const {
  const std::string name = names_.Find(RawFileName(session.file));
  if (name.empty()) return false;
  const FileContents raw = pc::host::ReadRegularFile(dataPath_ + name);
  if (raw.status != FileContents::Status::kRead) return false;
  // Lines go to the caller as they are parsed and are not stored in the session. Unreadable ones
  // are passed over without a warning, as the session is const here.
  ParseRawText(raw.bytes, IsCardTest(session.test), each, [](std::size_t) {});
  return true;
}

// Builds the session from the record alone. A name such as CL000012.ABC gives test CL and code
// ABC, and its six digits are checked against the session number field. A field that cannot be
// read adds a warning and leaves its default; the session is returned all the same.
SessionData SessionFromRecord(std::string_view record, std::int32_t number) {
  SessionData s;
  s.record = number;
  s.file = values::Trim(Unpadded(GetText(record, kRecFileName)));
  // A shorter name gives a shorter test code, which IsKnownTest then turns away in ReadRecords.
  s.test = Upper(s.file.substr(0, std::min<std::size_t>(2, s.file.size())));
  std::size_t point = s.file.find('.');
  // The code starts after the first point of the name; a name without a point has an empty code.
  s.code = point == std::string::npos ? std::string() : s.file.substr(point + 1);
  s.subject = FieldText(record, kRecSubjectName);
  const std::string digits = values::Trim(Unpadded(GetText(record, kRecSessionNumber)));
  std::int32_t session = 0;
  if (IsNumberToken(digits, session)) {
    s.session = session;
    // The size is tested first because compare throws when its start lies past the end of the
    // name. The digits are compared as text, so "12" in the record does not match "000012" in the
    // name, although both read as 12.
    if (s.file.size() < 8 || s.file.compare(2, 6, digits) != 0)
      s.warnings.push_back("the record's session number " + digits + " is not the one in its file name");
  } else {
    s.warnings.push_back("the record's session number \"" + pc::Cp437ToUtf8(digits) + "\" cannot be read");
  }
  const std::string dateText = values::Trim(Unpadded(GetText(record, kRecTestDate)));
  if (auto iso = IsoDate(dateText)) {
    s.date = *iso;
  } else {
    s.warnings.push_back("the record's date \"" + pc::Cp437ToUtf8(dateText) + "\" cannot be read");
  }
  s.time = FieldText(record, kRecTestTime);
  s.planned = GetInt16(record, kRecTrials.offset);
  s.correctCalls = GetInt16(record, kRecCorrect.offset);
  s.summarySaved = !AllZeroBytes(record, kRecClosingNotes);
  s.beginNotes = FieldText(record, kRecBeginNotes);
  s.closingNotes = FieldText(record, kRecClosingNotes);
  return s;
}

// Appends to session.lines. Unreadable lines are left out, so an index in lines can be lower than
// the line's place in the file would suggest.
void ReadTrialText(std::string_view text, SessionData& session) {
  int unreadable = 0;
  ForEachLine(text, [&](std::string_view line, std::size_t number) {
    if (const std::optional<TrialLine> parsed = ParseTrialLine(line)) {
      session.lines.push_back(*parsed);
    } else {
      NoteUnreadable(session, "trial", number, line, unreadable);
    }
  });
  NoteMoreUnreadable(session, "trial", unreadable);
}

void ReadRawText(std::string_view text, SessionData& session) {
  // Set even when no line can be read, which tells a raw-data file without usable lines from one
  // that was not there. The session's test must be known by now, as it chooses the layout.
  session.rawRead = true;
  int unreadable = 0;
  ParseRawText(
      text, IsCardTest(session.test), [&](const RawLine& raw) { session.raw.push_back(raw); },
      [&](std::size_t number) {
        if (++unreadable <= kMaxLineWarnings)
          session.warnings.push_back("raw-data line " + std::to_string(number) + " cannot be read; left out");
      });
  NoteMoreUnreadable(session, "raw-data", unreadable);
}

namespace {

// The data directory a setup file names, taken from dir when relative;
// the reason when it cannot be had.
pc::TextResult<DataDirectory> DataDirectoryOfSetup(const std::string& base, const std::string& setupName) {
  const pc::Result<SetupValues> read = ReadSetupFile(base + setupName);
  if (!read) return base + setupName + " cannot be read (error " + std::to_string(read.error()) + ")";
  const SetupValues& setup = *read;
  std::string data = setup.dataPath;
  // Backslashes are turned before the tests below, which look for "/" alone: a path like \DATA has
  // to count as absolute.
  std::replace(data.begin(), data.end(), '\\', '/');
  data = values::Trim(Unpadded(data));
  if (data.size() >= 2 && data[1] == ':')
    return base + setupName + " names the data directory " + setup.dataPath +
           ", a DOS drive; give the data directory itself";
  // A relative path hangs below the setup's own directory: DATA named by a setup in /srv/vsp/
  // becomes /srv/vsp/DATA. An empty path leaves base itself.
  if (data.empty() || data.front() != '/') data = base + data;
  data = WithSlash(pc::HostPath(data));
  // Tested here so that FindDataDirectory gets a reason it can set aside when the program
  // directory has a table of its own.
  if (!pc::DirectoryExists(data))
    return "the data directory " + data + " named by " + base + setupName + " does not exist";
  return DataDirectory{data};
}

}  // namespace

// A setup file is asked first, the directory itself second. Names go through a NameIndex, so the
// case of the files on disk does not matter.
pc::TextResult<DataDirectory> FindDataDirectory(const std::string& dir) {
  std::string base = WithSlash(dir);
  const NameIndex names(base);
  const bool holdsTable = !names.Find(std::string(kRecordFileName)).empty();
  const std::string setupName = names.Find(std::string(kSetupFileName));
  if (!setupName.empty()) {
    // The setup's directory is taken when it holds a record table. When neither directory holds
    // one, the setup's answer goes back unchanged, be it a directory or a reason, so an
    // installation without sessions is still accepted.
    pc::TextResult<DataDirectory> data = DataDirectoryOfSetup(base, setupName);
    // A program directory moved from another machine may hold its tables itself.
    if (holdsTable && (!data || NameIndex(data->path).Find(std::string(kRecordFileName)).empty()))
      return DataDirectory{base};
    return data;
  }
  if (holdsTable) return DataDirectory{base};
  // Asked last, so that the message tells a directory that cannot be opened from one that holds
  // neither file.
  const std::string unreachable = pc::host::WhyUnreachable(base);
  return !unreachable.empty()
             ? "cannot open the directory " + dir + ": " + unreachable
             : "no " + std::string(kSetupFileName) + " or " + std::string(kRecordFileName) + " in " + dir;
}

std::vector<PublishedSite> PublishedSites(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<PublishedSite> sites;
  std::error_code ec;
  // With an error code given, a directory without a sites folder yields an empty range instead of
  // an exception, and the list stays empty.
  for (const auto& entry : fs::directory_iterator(fs::path(dir) / "sites", ec)) {
    const fs::path data = entry.path() / "data";
    if (entry.is_directory(ec) && fs::is_regular_file(data / "VTJOURNL.LOG", ec)) {
      sites.push_back({entry.path().filename().string(), data.string() + "/"});
    }
  }
  // Directory iteration has no set order; sorting makes the result the same from run to run.
  std::sort(sites.begin(), sites.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  return sites;
}

namespace {

// The tally of a decoy file: card lines in the raw data's layout, or trial
// lines in the trial data's layout (each decoy run's sum and aim).
DecoyTally TallyDecoys(std::string_view text, bool cards) {
  DecoyTally tally;
  if (cards) {
    std::int32_t set = 0;
    ParseRawText(
        text, true,
        [&](const RawLine& line) {
          // A step begins where the set number differs from the line before, so the numbers 1, 1,
          // 2, 1 make three steps. The test for an empty list covers a first line numbered 0, the
          // value set starts with.
          if (tally.steps.empty() || line.trial != set) tally.steps.emplace_back();
          set = line.trial;
          const bool hit = line.target == line.call;
          ++tally.n;
          tally.hits += hit;
          ++tally.steps.back().n;
          tally.steps.back().hits += hit;
        },
        [](std::size_t) {});
    return tally;
  }
  ForEachLine(text, [&](std::string_view line, std::size_t) {
    const std::optional<TrialLine> parsed = ParseTrialLine(line);
    if (!parsed) return;
    const TrialLine& t = *parsed;
    // A sum of flips cannot be larger in size than their number. Without this test the hits below
    // could fall outside 0 to n.
    if (t.f[6] < 0 || std::abs(t.f[3]) > t.f[6]) return;
    // Of n flips of +1 or -1 with sum s, (n + s) / 2 are +1. For 10 flips with sum 4 that is 7
    // hits when the aim is 1, and (10 - 4) / 2 = 3 hits otherwise.
    const DecoyTally::Step step{t.f[6], (t.f[6] + (t.f[5] == 1 ? t.f[3] : -t.f[3])) / 2};
    tally.n += step.n;
    tally.hits += step.hits;
    tally.steps.push_back(step);
  });
  return tally;
}

void ReadDecoys(const std::string& dataPath, const NameIndex& names, SessionData& s) {
  if (!IsCardTest(s.test) && s.test != "KN") return;
  const std::string name = names.Find(DecoyFileName(s.file));
  // No decoy file is an ordinary case and leaves s.decoy empty without a warning; a file that is
  // there but cannot be read gets one.
  if (name.empty()) return;
  const FileContents decoys = pc::host::ReadRegularFile(dataPath + name);
  if (decoys.status != FileContents::Status::kRead) {
    s.warnings.push_back("decoy file " + DecoyFileName(s.file) + ": " + ErrorText(decoys));
    return;
  }
  s.decoy = TallyDecoys(decoys.bytes, IsCardTest(s.test));
}

// The trial data come first: when they cannot be read, the session gets one warning and neither
// decoys nor raw data are looked for.
void ReadSessionFiles(const std::string& dataPath, const NameIndex& names, const ReadOptions& options, SessionData& s) {
  const std::string trialName = names.Find(s.file);
  const FileContents trials = trialName.empty() ? Missing() : pc::host::ReadRegularFile(dataPath + trialName);
  if (trials.status != FileContents::Status::kRead) {
    s.warnings.push_back("trial data file " + s.file + ": " + ErrorText(trials));
    return;
  }
  s.trialsRead = true;
  ReadTrialText(trials.bytes, s);
  ReadDecoys(dataPath, names, s);
  if (!IsCardTest(s.test) && !options.allRaw) return;
  const std::string rawName = names.Find(RawFileName(s.file));
  // Raw data are optional, so their absence is no warning; rawRead stays false and tells the later
  // steps.
  if (rawName.empty()) return;
  const FileContents raw = pc::host::ReadRegularFile(dataPath + rawName);
  if (raw.status != FileContents::Status::kRead) {
    s.warnings.push_back("raw-data file " + RawFileName(s.file) + ": " + ErrorText(raw));
    return;
  }
  ReadRawText(raw.bytes, s);
}

std::map<std::string, std::string> SubjectNames(const std::string& path, std::vector<std::string>& warnings) {
  std::map<std::string, std::string> names;
  const FileContents read = pc::host::ReadRegularFile(path);
  if (read.status != FileContents::Status::kRead) {
    // Without a subject table the sessions keep the names their records hold, so a missing file
    // needs no warning.
    if (read.status != FileContents::Status::kMissing)
      warnings.push_back(std::string(kSubjectFileName) + ": " + ErrorText(read));
    return names;
  }
  const std::string& table = read.bytes;
  const std::int32_t count = RecordCount(static_cast<std::int64_t>(table.size()), kSubjectRecordLength);
  for (std::int32_t k = 0; k < count; ++k) {
    std::string_view record = std::string_view(table).substr(static_cast<std::size_t>(k) * kSubjectRecordLength);
    record = record.substr(0, kSubjectRecordLength);
    // When a code appears twice, emplace keeps the name of its first record.
    names.emplace(values::Trim(Unpadded(GetText(record, kSubjectFileCode))), FieldText(record, kSubjectName));
  }
  return names;
}

bool IsKnownTest(const std::string& test) {
  return std::find(kAllTests.begin(), kAllTests.end(), test) != kAllTests.end();
}

}  // namespace

namespace {

// The records of the table as sessions, the selected ones kept; the others
// counted as left out when only their date keeps them out. Every session
// learns whether a later record took over its file name.
void ReadRecords(std::string_view table, const std::map<std::string, std::string>& subjects, const Selection& selection,
                 DirectoryData& out, std::map<std::string, std::int32_t>& lastOfFile) {
  const std::int32_t count = RecordCount(static_cast<std::int64_t>(table.size()), kTestRecordLength);
  // Records are numbered from 1, as SessionData::record and the journal's entries number them; the
  // offset into the table takes the 1 off again.
  for (std::int32_t k = 1; k <= count; ++k) {
    std::string_view record = table.substr(static_cast<std::size_t>(k - 1) * kTestRecordLength, kTestRecordLength);
    SessionData s = SessionFromRecord(record, k);
    if (!IsKnownTest(s.test)) {
      out.warnings.push_back("record " + std::to_string(k) + " names no session (\"" + pc::Cp437ToUtf8(s.file) +
                             "\"); left out");
      continue;
    }
    // Noted before the selection is applied, so that a later record outside the selection still
    // marks an earlier one as overwritten. Each assignment replaces the last, which leaves the
    // highest record number of a file name.
    lastOfFile[Upper(s.file)] = k;
    // The subject table's name goes before the record's, unless it is blank.
    if (auto it = subjects.find(s.code); it != subjects.end() && !it->second.empty()) s.subject = it->second;
    // The date is kept out of this test, so that leftOut counts the sessions the dates alone
    // exclude, not those of another subject or test.
    const bool chosen = selection.TakesTest(s.test) && selection.TakesSubject(s.code);
    if (chosen && !selection.TakesDate(s.date)) ++out.leftOut[{s.code, s.test}];
    (chosen && selection.TakesDate(s.date) ? out.sessions : out.others).push_back(std::move(s));
  }
}

// The studies a look has stopped or completed.
std::set<std::string> DecidedStudies(const std::vector<journal::Line>& lines) {
  // One look with a decision other than "continue" is enough, whatever later looks say. Members
  // are tested for before they are read, since an entry may lack them.
  std::set<std::string> decided;
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, "look")) {
    const journal::Json& j = e.members;
    if (j.contains("study") && j["study"].is_string() && j.contains("decision") && j["decision"] != "continue")
      decided.insert(j["study"].get<std::string>());
  }
  return decided;
}

// The journal's facts of one session, matched by record number and file
// name; a session of a study no look has ended is told so.
void AddJournalFacts(const std::map<std::pair<std::int32_t, std::string>, journal::SessionEntries>& byRecord,
                     const std::set<std::string>& decided, SessionData& s) {
  // Number and name must both agree; an entry written for another file under the same record
  // number is not taken for this session.
  const auto found = byRecord.find({s.record, Upper(s.file)});
  if (found == byRecord.end()) return;
  const journal::SessionEntries& j = found->second;
  s.journal.journalled = true;
  s.journal.source = j.opening.source;
  s.journal.planned = j.opening.planned;
  s.journal.study = j.opening.study;
  // Comes before the return for sessions without a closing entry, so that a session still open
  // gets the warning too.
  if (!j.opening.study.empty() && decided.count(j.opening.study) == 0) {
    s.warnings.push_back("runs under study " + j.opening.study +
                         ", which is not final: its figures here are not its result (vspreport --study " +
                         j.opening.study + ")");
  }
  if (!j.closing) return;
  s.journal.closed = true;
  s.journal.done = j.closing->done;
  s.journal.ended = journal::EndingName(j.closing->ended);
  s.journal.detail = j.closing->detail;
}

// Each session's journal entries, matched by record number and file name.
void ReadJournal(const std::string& dataPath, std::vector<SessionData>& sessions, std::vector<SessionData>& others,
                 std::vector<std::string>& warnings) {
  pc::Result<std::vector<journal::Line>> read = journal::ReadLines(dataPath);
  if (!read) {
    // The sessions then keep their default facts and read as not journalled; the reading goes on.
    warnings.push_back(std::string(journal::kJournalFileName) + " cannot be read");
    return;
  }
  const std::vector<journal::Line>& lines = *read;
  std::map<std::pair<std::int32_t, std::string>, journal::SessionEntries> byRecord;
  for (journal::SessionEntries& j : journal::SessionsOf(lines)) {
    const auto key = std::pair{j.opening.record, Upper(j.opening.trialFile)};
    // If two entries share a record and a file name, the later one in the list replaces the
    // earlier.
    byRecord[key] = std::move(j);
  }
  const std::set<std::string> decided = DecidedStudies(lines);
  for (auto* list : {&sessions, &others}) {
    for (SessionData& s : *list) AddJournalFacts(byRecord, decided, s);
  }
}

}  // namespace

// The order of steps matters: ReadRecords must have gone through the whole table before session
// files are read, because a later record can take over the files of an earlier one.
pc::TextResult<DirectoryData> ReadDataDirectory(const std::string& dataPath, const Selection& selection,
                                                const ReadOptions& options) {
  DirectoryData out;
  out.dataPath = WithSlash(dataPath);
  const NameIndex names(out.dataPath);
  const std::string recordName = names.Find(std::string(kRecordFileName));
  // No table yet: a new installation, no sessions.
  const FileContents read = recordName.empty() ? FileContents{} : pc::host::ReadRegularFile(out.dataPath + recordName);
  if (read.status != FileContents::Status::kRead)
    return out.dataPath + std::string(kRecordFileName) + ": " + ErrorText(read);
  const std::string& table = read.bytes;
  // A remainder gives a warning only; the records RecordCount finds are read all the same.
  if (table.size() % kTestRecordLength != 0)
    out.warnings.push_back(std::string(kRecordFileName) + " is " + std::to_string(table.size()) +
                           " bytes long, not a whole number of 202-byte records");
  const std::string subjectName = names.Find(std::string(kSubjectFileName));
  const auto subjects = subjectName.empty() ? std::map<std::string, std::string>{}
                                            : SubjectNames(out.dataPath + subjectName, out.warnings);
  std::map<std::string, std::int32_t> lastOfFile;
  ReadRecords(table, subjects, selection, out, lastOfFile);
  ReadJournal(out.dataPath, out.sessions, out.others, out.warnings);
  const std::size_t total = out.sessions.size() + out.others.size();
  std::size_t done = 0;
  for (auto* list : {&out.sessions, &out.others}) {
    for (SessionData& s : *list) {
      // ReadRecords has made an entry for each session in both lists. If records 3 and 9 name the
      // same file, 9 reads it and 3 gets the warning, so the same trials are not counted twice.
      if (const std::int32_t last = lastOfFile[Upper(s.file)]; last != s.record) {
        s.warnings.push_back("its files were overwritten by the session of record " + std::to_string(last) +
                             " (same file name); no trials read");
      } else {
        ReadSessionFiles(out.dataPath, names, options, s);
      }
      // Sessions without trials read are counted as well, so done reaches total.
      if (options.progress) options.progress(++done, total);
    }
  }
  return out;
}

}  // namespace report
