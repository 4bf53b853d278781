// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module TABLES
// The layouts of the system's files and the small file layer every module
// uses for them: fixed-length records, number texts, print zones and CR LF
// lines. File errors come back as the PC's error numbers (0 = none).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "values/colors.h"

namespace datafiles {

inline constexpr std::string_view kCrLf = "\r\n";

// ---- Text lines ----------------------------------------------------------

// Appends a number as the sign position, its digits and one blank.
void AppendNumber(std::string& line, long long n);
// Appends a number as a list item: it starts at the next 14-column print
// zone (columns 1, 15, 29, ...), the gap filled with blanks.
void AppendZonedNumber(std::string& line, long long n);

// A number token: optional sign, digits, at most one point, nothing else.
std::optional<double> ParseNumberToken(std::string_view token);
// Rounds a value read from text (a half to the even neighbour); nothing
// when the result lies outside lowest..highest.
std::optional<long long> RoundedInRange(double value, long long lowest, long long highest);

// Reads a text stream the way the setup file is read: text items (the rest
// of a line after leading blanks, up to its end or a comma) and numbers
// (separated by blanks, commas or line ends). At the end of the data both
// give error 62, "Input past end of file"; an unreadable number error 13.
// The comma or line end after a value is consumed with it, so the rest of
// a line cut by a comma is the next item. A double quote is an ordinary
// character: there are no quoted items.
class TextReader {
 public:
  explicit TextReader(std::string contents) : data_(std::move(contents)) {}
  [[nodiscard]] pc::Result<std::string> ReadItem();
  [[nodiscard]] pc::Result<double> ReadNumber();

 private:
  void SkipBlanks();
  void SkipSeparator();
  std::string data_;
  std::size_t pos_ = 0;
};

// How long a station waits for a lock another station holds on a shared
// file before it gives up with kPermissionDenied.
inline constexpr int kLockWaitMilliseconds = 5000;

// ---- VSPSETUP.TBL --------------------------------------------------------

inline constexpr std::string_view kSetupFileName = "VSPSETUP.TBL";

struct SetupValues {
  std::string programPath;
  std::string dataPath;
  std::int32_t flipsPerTrial = 501;
  std::array<std::int16_t, 6> fg{};  // Normal, Bold, Warning, Menu, Error, Graphic
  std::array<std::int16_t, 6> bg{};
  std::string recordRawData = "N";
};

enum class SetupLayout { kPrintZones, kCompact };  // the installer's, the setup screen's

// The settings the programs run with, as the setup file gives them.
struct Settings {
  std::string programPath;  // where the tables and the help files are
  std::string dataPath;     // where the sessions are recorded
  std::int32_t flipsPerTrial = 501;
  bool recordRawData = false;
  values::Palette colors;
};
Settings SettingsOf(const SetupValues& values);
SetupValues SetupValuesOf(const Settings& settings);

// Reads the values in file order. A number too large for its variable
// gives error 6; fractions are rounded, a half to the even neighbour.
// Only the file's first kSetupFileReadLimit bytes are read: six lines
// need far less, and a huge file must not fill the memory.
inline constexpr std::size_t kSetupFileReadLimit = 64 * 1024;
[[nodiscard]] pc::Result<SetupValues> ReadSetupFile(std::string_view name);
// The same reading of a file's contents.
[[nodiscard]] pc::Result<SetupValues> ParseSetupText(std::string contents);
[[nodiscard]] pc::ErrorNumber WriteSetupFile(std::string_view name, const SetupValues& values, SetupLayout layout);

// A value the setup screen would refuse: the setting with the value read,
// and the rule it breaks.
struct SetupProblem {
  std::string setting;
  std::string_view rule;
};
// The first value outside what the setup screen accepts (flips per trial
// odd, 1 to 99999; colours 0 to 15, the Graphic pair 0 to 7; raw data "Y"
// or "N"); nothing when every value is usable.
std::optional<SetupProblem> FindSetupProblem(const SetupValues& values);
std::string SetupFileText(const SetupValues& values, SetupLayout layout);

// ---- Fixed-record files --------------------------------------------------

// A random-access file of fixed-length records numbered from 1. Open
// creates a missing file and never truncates.
class RecordFile {
 public:
  [[nodiscard]] pc::ErrorNumber Open(std::string_view name, int recordLength);
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }
  // File length / record length, rounded, a half to the even neighbour.
  std::int32_t Count() const;
  // Reads record k; bytes past the end of the file read as zero.
  [[nodiscard]] pc::Result<std::string> Read(std::int32_t k);
  [[nodiscard]] pc::ErrorNumber Write(std::int32_t k, std::string_view record);
  std::int64_t Length() const { return file_.Length(); }

 private:
  pc::File file_;
  int length_ = 1;
};

// Number of records for a file length, as every table counts them.
std::int32_t RecordCount(std::int64_t fileLength, int recordLength);

// Little-endian fields inside record bytes.
std::int16_t GetInt16(std::string_view record, std::size_t offset);
std::int32_t GetInt32(std::string_view record, std::size_t offset);
void PutInt16(std::string& record, std::size_t offset, std::int16_t value);
void PutInt32(std::string& record, std::size_t offset, std::int32_t value);
// Text fields: left-aligned, blank-filled, cut to the width. GetText gives
// the field's bytes as stored, trailing blanks included; bytes past the end
// of the record read as blanks.
std::string GetText(std::string_view record, std::size_t offset, std::size_t width);
void PutText(std::string& record, std::size_t offset, std::size_t width, std::string_view text);

// Where a field lies in a record.
struct FieldSpan {
  std::size_t offset, width;
};
inline std::string GetText(std::string_view record, FieldSpan f) { return GetText(record, f.offset, f.width); }
inline void PutText(std::string& record, FieldSpan f, std::string_view text) {
  PutText(record, f.offset, f.width, text);
}

// ---- VTSUBJCT.TBL --------------------------------------------------------

inline constexpr std::string_view kSubjectFileName = "VTSUBJCT.TBL";
inline constexpr int kSubjectRecordLength = 85;

inline constexpr FieldSpan kSubjectName{0, 35}, kSubjectFileCode{35, 3}, kSubjectLastDate{38, 10},
    kSubjectLastTime{48, 4}, kSubjectSex{52, 1}, kSubjectBirthday{53, 10}, kSubjectReserved{63, 20},
    kSubjectLineEnd{83, 2};

// ---- SESSION.TBL ---------------------------------------------------------

inline constexpr std::string_view kSessionFileName = "SESSION.TBL";
inline constexpr int kSessionRecordLength = 128;

// Advances LastSessionNumber (1, 2, ... 32000, 0, ...) and gives the new one.
[[nodiscard]] pc::Result<std::int16_t> NextSessionNumber(std::string_view programPath);
// Starts a subject addition and gives the new file code: refused (no code,
// counter unchanged) once SubjectAddCount exceeds 200; otherwise the
// counter moves on, past codes the subject table already holds (a new
// installation sets the counter back while the table keeps its subjects).
// Codes end at 201: no free code up to 201 is a refusal too.
[[nodiscard]] pc::Result<std::optional<std::string>> NextSubjectCode(std::string_view programPath,
                                                                     const std::vector<std::string>& codesInUse);
// Both counters to 0; the file is not truncated.
[[nodiscard]] pc::ErrorNumber InitialiseCounters(std::string_view programPath);
// Reads counter record k (1 or 2); a missing file, or missing or short
// data, read as 0. The file is not created.
[[nodiscard]] pc::Result<std::int16_t> ReadCounter(std::string_view programPath, int k);

// ---- VTRECORD.TBL and the trial data files --------------------------------

inline constexpr std::string_view kRecordFileName = "VTRECORD.TBL";
inline constexpr int kTestRecordLength = 202;

inline constexpr FieldSpan kRecFileName{0, 12}, kRecSubjectName{12, 25}, kRecSessionNumber{37, 6}, kRecTestDate{43, 10},
    kRecTestTime{53, 5}, kRecTrials{58, 2}, kRecBeginNotes{60, 70}, kRecCorrect{130, 2}, kRecClosingNotes{132, 70};

// "CL000042.001" from "CL", 42, "001".
std::string TrialFileName(std::string_view testCode, std::int16_t session, std::string_view fileCode);
// The raw-data name: second character replaced by "R".
std::string RawFileName(std::string_view trialFileName);
// The decoy file's name: the trial data file's with D as its second letter.
std::string DecoyFileName(std::string_view trialFileName);
// Six digits with leading zeros.
std::string SessionDigits(std::int16_t session);

struct TrialLine {
  std::int32_t f[7] = {};  // fields 1 to 6 (f[0] unused)
};
// One trial data line with its CR LF; the values are written as they are.
std::string FormatTrialLine(std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4, std::int32_t f5,
                            std::int32_t f6);
// Reads the six numbers of a line (separated by blanks, tabs, commas or
// line ends); false when it has fewer, or a field is not a number or does
// not fit 32 bits (long runs write their sums and totals as their true
// values, which may need more than 16 bits). Further text is ignored.
std::optional<TrialLine> ParseTrialLine(std::string_view line);

// ---- Raw-data lines -------------------------------------------------------

// The raw-data files' lines, written from tables of number texts: every
// number as its sign position, digits and one blank (as AppendNumber
// writes it), every line ended by CR LF. The lines are collected and
// handed to the sink in pieces of whole lines of at most kRawPiece bytes
// (a line shorter), the rest when Flush is called.
inline constexpr std::size_t kRawPiece = std::size_t{1} << 20;

class RawLineWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit RawLineWriter(Sink sink);
  // A card: set, card, a blank, the target's name, two blanks, the call's
  // name, the matches so far.
  void CardLine(std::int32_t set, std::int32_t card, std::string_view target, std::string_view call,
                std::int32_t matches);
  // A coin flip: trial, flip, its value (+1 or -1), the trial sum so far,
  // the running total.
  void FlipLine(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t sum, std::int32_t total);
  // count flips in a row from bit masks (as FlipMasks gives them, +1 where
  // a bit is set), numbered from firstFlip; sum and total are carried on.
  void FlipLines(std::int32_t trial, std::int32_t firstFlip, const std::uint64_t* masks, std::int64_t count,
                 std::int32_t& sum, std::int32_t& total);
  void Flush();

 private:
  char* Room();
  void Used(char* end);
  Sink sink_;
  std::unique_ptr<char[]> buffer_;  // untouched pages cost no memory
  std::size_t used_ = 0;
};

// The one-flip line as text, CR LF included.
std::string FlipLineText(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t sum,
                         std::int32_t total);

// ---- VESPRAN.INX and VESPRAN.HLP ----------------------------------------

inline constexpr std::string_view kHelpIndexName = "VESPRAN.INX";
inline constexpr std::string_view kHelpTextName = "VESPRAN.HLP";
inline constexpr int kHelpIndexRecordLength = 28;
inline constexpr int kHelpLineLength = 70;
// An index with more records than this loads its first 50 only.
inline constexpr int kMaxHelpTopics = 50;
// A topic shows at most this many lines.
inline constexpr int kMaxHelpTopicLines = 100;

struct HelpIndexEntry {
  std::string key;  // 20 bytes, trailing blanks included
  std::int32_t first = 0, last = 0;
};
HelpIndexEntry ParseHelpIndexRecord(std::string_view record);
std::string HelpIndexRecord(std::string_view key, std::int32_t first, std::int32_t last);
// A 70-byte help text record: the text cut or blank-filled.
std::string HelpLineRecord(std::string_view text);

}  // namespace datafiles
