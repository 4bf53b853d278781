// SPDX-License-Identifier: GPL-3.0-or-later
// Subject selection and entry: the operator picks a subject from the
// subject table or adds one, then fills in the particulars of the session.
//
// The list holds every record of the table, so a table of 200 or more
// subjects stays reachable.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "subjects/forms.h"
#include "subjects/subjects.h"

using datafiles::FieldSpan;
using datafiles::GetText;
using datafiles::InfoOf;
using datafiles::kCrLf;
using datafiles::kLockWaitMilliseconds;
using datafiles::kSessionFileName;
using datafiles::kSubjectBirthday;
using datafiles::kSubjectFileCode;
using datafiles::kSubjectFileName;
using datafiles::kSubjectLastDate;
using datafiles::kSubjectLastTime;
using datafiles::kSubjectLineEnd;
using datafiles::kSubjectName;
using datafiles::kSubjectRecordLength;
using datafiles::kSubjectSex;
using datafiles::NextSubjectCode;
using datafiles::PutText;
using datafiles::RecordFile;
using datafiles::Settings;
using datafiles::TestKind;
using dialogs::DrawWindow;
using dialogs::HelpTopic;
using dialogs::MenuSelect;
using mainscreen::ClearWorkArea;
using mainscreen::ShowKeyLegend;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using mainscreen::WarnFileError;
using session::Session;
using session::StudyPlan;
using values::ColorPair;
using values::DateToNumber;
using values::FieldValue;
using values::IsCalendarDate;
using values::kMenu;
using values::kNormal;
using values::NumberToDate;
using values::Palette;
using values::PrintedNumber;
using values::RoundHalfEven;
using values::Trim;
using values::TrimEnds;

namespace subjects {

namespace {

using forms::Refusal;

constexpr int kVisibleSubjects = 10;
constexpr int kListTop = 6;
constexpr int kListCol = 7;
constexpr std::string_view kListWindowText = " Subject Infomation ~   Name                    File Extension";
constexpr int kEditedNameLength = 25;

enum FieldIndex { kName, kSex, kBirthday, kTestDate, kTime, kTrials, kNotes, kFieldCount };

struct EntryField {
  forms::Field field;
  std::string_view prompt;
};

constexpr EntryField kFields[kFieldCount] = {
    {{3, 17, kEditedNameLength, 0}, ""},
    {{4, 14, 1, 1}, "Enter subject's sex.  One character maximum."},
    {{4, 30, 10, 1}, "Enter subject's birthday in MM-DD-YYYY format."},
    {{4, 56, 10, 3}, ""},
    {{4, 74, 5, 3}, ""},
    {{5, 21, 4, 3}, ""},
    {{6, 10, 65, 0}, "Enter the text of the note."},
};

// The subject being entered: the open table, the record buffer and the
// record number a commit writes (0 for a new subject: the record is
// appended at the commit).
struct Entry {
  Entry(const Settings& s, Session& of, TestKind k) : settings(s), session(of), kind(k) {}
  const Settings& settings;
  Session& session;
  TestKind kind;
  RecordFile table;
  std::string record = std::string(kSubjectRecordLength, '\0');
  std::int32_t recordNumber = 0;

  std::string Get(FieldSpan f) const { return GetText(record, f); }
  void Put(FieldSpan f, std::string_view text) { PutText(record, f, text); }
};

std::string SubjectTableName(const Entry& e) { return e.settings.dataPath + std::string(kSubjectFileName); }

// ---- The list -------------------------------------------------------------

// Line 1 offers an addition; line k + 1 shows record k as name, two
// blanks and file code. codes gets the file codes of all records.
pc::ErrorNumber ListSubjects(Entry& e, std::vector<std::string>& items, std::vector<std::string>& codes) {
  std::int32_t n = e.table.Count();
  items.assign(1, " >> ADD A NEW SUBJECT << " + std::string(15, ' '));
  for (std::int32_t k = 1; k <= n; ++k) {
    const pc::Result<std::string> record = e.table.Read(k);
    if (!record) return record.error();
    std::string code = GetText(*record, kSubjectFileCode);
    items.push_back(GetText(*record, kSubjectName) + "  " + code);
    codes.push_back(code);
  }
  return pc::kNoError;
}

int ChooseFromList(const Palette& colors, const std::vector<std::string>& items) {
  return MenuSelect(colors, kListTop, kListCol, colors[kMenu], colors[kMenu], items,
                    std::min(kVisibleSubjects, static_cast<int>(items.size())), kListWindowText);
}

// A lock another station kept for more than a few seconds: nothing was
// stored. Held until a key, as the screen changes right after.
void RefuseInUse(const Palette& colors, const std::string& what) {
  forms::Refuse(colors, {what, "Nothing was stored; please try again."});
  WaitKey();
}

// Prepares the buffer for a new record at the end of the table; false
// when no code can be handed out.
bool BeginNewSubject(Entry& e, const std::vector<std::string>& codes) {
  const Settings& settings = e.settings;
  const pc::Result<std::optional<std::string>> code = NextSubjectCode(settings.programPath, codes);
  if (const pc::ErrorNumber err = code.error()) {
    if (err == pc::kPermissionDenied) {
      RefuseInUse(settings.colors, "The subject counter is in use by another station.");
    } else {
      WarnFileError(settings.colors, err, settings.programPath + std::string(kSessionFileName));
    }
    return false;
  }
  if (!code->has_value()) {
    // Held until a key: the main screen is redrawn as soon as the test
    // returns, which would wipe the message unseen.
    forms::Refuse(settings.colors, {"Maximum number of subjects reached.", "Unable to add."});
    WaitKey();
    return false;
  }
  for (FieldSpan f : {kSubjectName, kSubjectLastDate, kSubjectLastTime, kSubjectSex, kSubjectBirthday}) e.Put(f, "");
  e.Put(kSubjectFileCode, **code);
  e.Put(kSubjectLineEnd, kCrLf);
  e.recordNumber = 0;
  return true;
}

// ---- The form -------------------------------------------------------------

std::string Today() { return pc::DateText(); }
std::string CurrentTime() { return pc::TimeText().substr(0, 5); }

void DrawForm(const Entry& e) {
  const Palette& colors = e.settings.colors;
  ClearWorkArea(colors, 3);
  const ColorPair normal = colors[kNormal];
  DrawWindow(3, 2, 6, 79, normal, " " + std::string(InfoOf(e.kind).name) + " Test Subject Information ");
  forms::PrintAt(3, 3, "Subject Name: " + e.Get(kSubjectName), normal);
  forms::PrintAt(3, 45, "File Code: " + e.Get(kSubjectFileCode), normal);
  forms::PrintAt(4, 3, "Sex (M/F): " + e.Get(kSubjectSex), normal);
  forms::PrintAt(4, 20, "Birthday: " + e.Get(kSubjectBirthday), normal);
  forms::PrintAt(4, 45, "Test Date: " + Today() + "  Time: " + CurrentTime(), normal);
  forms::PrintAt(5, 3, "Number of Trials:" + PrintedNumber(e.session.trialCount), normal);
  forms::PrintAt(6, 3, "Notes: " + e.session.notes, normal);
}

std::optional<Refusal> CheckSex(std::string_view value) {
  if (value == "Y") return Refusal{"I'm sorry, but I'm not a sex object.", "Male or Female, PLEASE!"};
  if (value != "M" && value != "F") return Refusal{kFields[kSex].prompt, ""};
  return std::nullopt;
}

std::optional<Refusal> CheckTime(std::string_view value) {
  double v = FieldValue(value);
  if (v >= 0 && v <= 2359) return std::nullopt;
  return Refusal{"The time value must be between 0 and 2359 (military time).",
                 "Example -- 1:20pm would be entered as 1320."};
}

constexpr Refusal kEvenTrials{"Please enter an EVEN number.", ""};

std::optional<Refusal> CheckTrials(std::string_view value, TestKind kind) {
  double v = FieldValue(value);
  if (v < 1 || v > 1000)
    return Refusal{"Please enter a number between 1 and 1000.",
                   "Maximum of 1000 trials per test.  This is a required field."};
  if (kind == TestKind::kPsychokinesis && RoundHalfEven(v) % 2 != 0) return kEvenTrials;
  return std::nullopt;
}

std::optional<Refusal> CheckDate(std::string_view value) {
  if (IsCalendarDate(value)) return std::nullopt;
  return Refusal{"Please enter the date as MM-DD-YYYY.", ""};
}

std::optional<Refusal> Check(int field, std::string_view value, TestKind kind) {
  switch (field) {
    case kSex: return CheckSex(value);
    case kTestDate: return CheckDate(value);
    case kTime: return CheckTime(value);
    case kTrials: return CheckTrials(value, kind);
    default: return std::nullopt;
  }
}

void Store(Entry& e, int field, const std::string& value) {
  switch (field) {
    case kName: e.record.replace(kSubjectName.offset, kEditedNameLength, value); break;
    case kSex: e.Put(kSubjectSex, value); break;
    case kBirthday: e.Put(kSubjectBirthday, value); break;
    case kTestDate: e.session.testDate = DateToNumber(value); break;
    case kTime: e.session.testTime = Trim(value, TrimEnds::kTrailing); break;
    case kTrials: e.session.trialCount = static_cast<std::int16_t>(RoundHalfEven(FieldValue(value))); break;
    case kNotes: e.session.notes = value; break;
  }
}

// A study takes its own number of sets or trials and no other; the texts
// live in lines while the refusal is shown.
std::optional<Refusal> RefuseStudyTrials(const StudyPlan& study, std::int16_t trialCount,
                                         std::array<std::string, 2>& lines) {
  if (study.id.empty() || trialCount == study.trials) return std::nullopt;
  lines = {"This study runs " + std::to_string(study.trials) + " " + study.unit + " per session.",
           "Please enter " + std::to_string(study.trials) + "."};
  return Refusal{lines[0], lines[1]};
}

std::optional<Refusal> CheckAtCommit(TestKind kind, std::int16_t trialCount) {
  if (kind == TestKind::kPsychokinesis && trialCount % 2 != 0) return kEvenTrials;
  if (trialCount < 1 || trialCount > 1000)
    return Refusal{"Required Field!", "Please enter a number between 1 and 1000."};
  return std::nullopt;
}

// Edits the fields in a ring; true when the operator committed.
bool EditForm(Entry& e) {
  const Palette& colors = e.settings.colors;
  int field = kName;
  bool keepMessage = false;
  std::array<std::string, 2> studyLines;
  for (;;) {
    ShowKeyLegend(colors, 1);
    if (!keepMessage) ShowMessage(colors, kFields[field].prompt, "");
    const auto [value, key, changed] = forms::Edit(colors, kFields[field].field);
    std::optional<Refusal> refusal = Check(field, value, e.kind);
    if (!refusal) Store(e, field, value);
    if (key == pc::kEsc) return false;
    if (!refusal && key == pc::kF3) {
      refusal = CheckAtCommit(e.kind, e.session.trialCount);
      if (!refusal) refusal = RefuseStudyTrials(e.session.study, e.session.trialCount, studyLines);
      if (!refusal) return true;
      field = kTrials;
    } else if (!refusal) {
      field = forms::NextField(field, key, kFieldCount);
    }
    keepMessage = refusal.has_value();
    if (refusal) {
      forms::Refuse(colors, *refusal);
    }
  }
}

// Writes the record: in place, or appended after whatever other stations
// appended meanwhile, under the table's lock.
pc::ErrorNumber WriteEntry(Entry& e) {
  if (e.recordNumber > 0) return e.table.Write(e.recordNumber, e.record);
  pc::FileLock lock;
  if (const pc::ErrorNumber err = lock.Take(SubjectTableName(e), 0, 0, kLockWaitMilliseconds)) return err;
  const std::int32_t appended = e.table.Count() + 1;
  if (const pc::ErrorNumber err = e.table.Write(appended, e.record)) return err;
  e.recordNumber = appended;
  return pc::kNoError;
}

bool Commit(Entry& e) {
  const Palette& colors = e.settings.colors;
  e.Put(kSubjectLastDate, NumberToDate(e.session.testDate));
  e.Put(kSubjectLastTime, e.session.testTime);
  if (const pc::ErrorNumber err = WriteEntry(e)) {
    if (err == pc::kPermissionDenied) {
      RefuseInUse(colors, "The subject table is in use by another station.");
    } else {
      WarnFileError(colors, err, SubjectTableName(e));
    }
    return false;
  }
  e.session.subjectName = e.Get(kSubjectName);
  e.session.subjectCode = e.Get(kSubjectFileCode);
  return true;
}

// A file code ends the names of the subject's session files: letters,
// digits and blanks only (a damaged table may hold zero bytes, control
// bytes or separators, which would cut the name short or lead it into
// another directory).
bool CanNameFiles(std::string_view code) {
  return std::all_of(code.begin(), code.end(), [](char c) {
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

std::string Capitals(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Held until a key, as the other refusals of the selection: nothing was
// stored. Gives false, the selection's answer.
bool RefuseForStudy(const Palette& colors, const std::string& first, const std::vector<std::string>& subjects) {
  std::string listed;
  for (const std::string& code : subjects) listed += (listed.empty() ? "" : ", ") + code;
  if (listed.size() > 77) listed = listed.substr(0, 73) + " ...";
  forms::Refuse(colors, {first, listed});
  WaitKey();
  return false;
}

// Chooses the record to edit; false when the operator left, no subject
// can be added, or the chosen one's file code cannot name files.
bool ChooseSubject(Entry& e) {
  const Palette& colors = e.settings.colors;
  std::vector<std::string> items, codes;
  if (const pc::ErrorNumber err = ListSubjects(e, items, codes)) {
    WarnFileError(colors, err, SubjectTableName(e));
    return false;
  }
  ClearWorkArea(colors, 3);
  const HelpTopic topic("SUBJECT SELECTION");
  int result = ChooseFromList(colors, items);
  if (result == 0) return false;
  const std::vector<std::string>& admitted = e.session.study.subjects;
  if (result == 1 && !admitted.empty())
    return RefuseForStudy(colors, "This study takes only the subjects it names:", admitted);
  if (result == 1) return BeginNewSubject(e, codes);
  e.recordNumber = result - 1;
  pc::Result<std::string> record = e.table.Read(e.recordNumber);
  if (!record) {
    WarnFileError(colors, record.error(), SubjectTableName(e));
    return false;
  }
  e.record = std::move(*record);
  if (!CanNameFiles(e.Get(kSubjectFileCode))) {
    forms::Refuse(colors, {"This subject's file code cannot name a file.", "The subject table may be damaged."});
    WaitKey();
    return false;
  }
  const std::string code = Capitals(Trim(e.Get(kSubjectFileCode), TrimEnds::kTrailing));
  if (!admitted.empty() && std::find(admitted.begin(), admitted.end(), code) == admitted.end())
    return RefuseForStudy(colors, "Subject " + code + " is not in this study. It takes:", admitted);
  return true;
}

}  // namespace

bool SelectSubject(const Settings& settings, TestKind kind, Session& session) {
  const HelpTopic topic("SUBJECT");
  Entry e(settings, session, kind);
  if (const pc::ErrorNumber err = e.table.Open(SubjectTableName(e), kSubjectRecordLength)) {
    WarnFileError(settings.colors, err, SubjectTableName(e));
    return false;
  }
  ShowKeyLegend(settings.colors, 0);
  if (!ChooseSubject(e)) return false;
  const HelpTopic form("SUBJECT ENTRY");
  // A study's number of sets or trials is the one the form offers.
  if (!session.study.id.empty()) session.trialCount = session.study.trials;
  DrawForm(e);
  session.testDate = DateToNumber(Today());
  session.testTime = CurrentTime();
  return EditForm(e) && Commit(e);
}

}  // namespace subjects
