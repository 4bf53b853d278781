// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "subjects/subjects.h"
#include "support/testenv.h"

using datafiles::ReadCounter;
using datafiles::Settings;
using datafiles::TestKind;
using dialogs::CurrentHelpTopic;
using dialogs::Lines;
using session::Session;
using subjects::SelectSubject;

namespace {

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Builds the expected bytes of one table record: 35 + 3 + 10 + 4 + 1 + 10 + 20 characters and CR
// LF, 85 bytes in all. Padded also cuts text that is too long, so each field but reserved keeps
// its width; reserved is appended as given and must be 20 bytes for the record to keep its size.
std::string SubjectBytes(const std::string& name, const std::string& code, const std::string& lastDate,
                         const std::string& lastTime, const std::string& sex, const std::string& birthday,
                         const std::string& reserved = std::string(20, '\0')) {
  return Padded(name, 35) + Padded(code, 3) + Padded(lastDate, 10) + Padded(lastTime, 4) + Padded(sex, 1) +
         Padded(birthday, 10) + reserved + "\r\n";
}

std::string Trimmed(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Fixture for driving SelectSubject from a script. A test first queues keys and Then callbacks on
// keys(), then calls SelectSubject, which works through them; a callback sees the screen as it
// stands between two keys. Results are then read from the return value, the session, the table
// file and the counter. Queueing has to come before the call, since nothing else supplies input
// while it runs.
class Subjects : public ::testing::Test {
 protected:
  // Looped tests call this again for each case to get a fresh screen, key script and tone count
  // and an empty session. The directory, settings and chosen are not reset, so files written by
  // one case are still there for the next unless overwritten.
  void SetUp() override {
    h_ = std::make_unique<pc::Headless>(testenv::StartSession());
    session = {};
  }
  pc::HeadlessBackend& keys() { return h_->keys; }
  std::string Table() { return testenv::ReadFile(dir_ / "VTSUBJCT.TBL"); }
  // Replaces the whole of SESSION.TBL, so every byte other than these two becomes zero. The count
  // is stored low byte first: 201 becomes C9 00, and 300 becomes 2C 01.
  void SetAddCount(std::int16_t count) {
    std::string bytes(256, '\0');
    bytes[128] = static_cast<char>(count & 0xff);
    bytes[129] = static_cast<char>((count >> 8) & 0xff);
    testenv::WriteFile(dir_ / "SESSION.TBL", bytes);
  }
  // A failed read fails the test through EXPECT_EQ but does not stop it; the -1 then stands in for
  // the count.
  std::int16_t AddCount() {
    const pc::Result<std::int16_t> count = ReadCounter("", 2);
    EXPECT_EQ(count.error(), pc::kNoError);
    return count.value_or(-1);
  }
  // The two lines of the message area, trailing blanks removed.
  std::vector<std::string> Message() {
    return {Trimmed(pc::ScreenText(21, 3, 77)), Trimmed(pc::ScreenText(22, 3, 77))};
  }
  // Notes the message area and the tone count when the script gets here.
  void NoteMessage(std::vector<std::string>& message, int& tones) {
    keys().Then([this, &message, &tones] {
      message = Message();
      tones = keys().ToneCount();
    });
  }
  // The form's current field is recognised by its background colour, checked at one cell of the
  // field.
  bool CursorOn(int row, int col) { return testenv::Bg(row, col) == 3; }

  testenv::TempDir dir_;
  std::unique_ptr<pc::Headless> h_;
  Settings settings{"", "", 501, false, testenv::kColours};
  Session session;
  bool chosen = false;  // what the last selection gave
};

using Lines = std::vector<std::string>;

TEST_F(Subjects, EmptyTableListsOnlyTheAddLine) {
  std::string topic, line;
  keys().Then([&] {
    topic = CurrentHelpTopic();
    line = pc::ScreenText(6, 8, 40);
  });
  keys().Type("\x1b");
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_EQ(topic, "SUBJECT SELECTION");
  EXPECT_EQ(line, " >> ADD A NEW SUBJECT <<                ");
  // Read after SelectSubject has returned, so this relies on the list still being on the screen
  // then.
  EXPECT_EQ(pc::ScreenChar(7, 6), 200);  // the frame closes below the one line
  EXPECT_FALSE(chosen);
  EXPECT_EQ(Table(), "");
}

TEST_F(Subjects, ATableThatCannotBeOpenedIsShownUntilTheNextKey) {
  settings.dataPath = "missing/";
  Lines message;
  int tones = -1;
  NoteMessage(message, tones);
  keys().Type("x");
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_TRUE(keys().ScriptDone());
  EXPECT_EQ(message, (Lines{"Path not found", "missing/VTSUBJCT.TBL"}));  // a missing path has no error text
  EXPECT_EQ(tones, 1);
  EXPECT_FALSE(chosen);
}

TEST_F(Subjects, ListShowsRecordsInOrderWithTheirCodes) {
  // ZOE is put before ADAM so that a list sorted by name or by code would fail; the order must be
  // that of the file.
  testenv::WriteFile(dir_ / "VTSUBJCT.TBL",
                     SubjectBytes("ZOE", "002", "", "", "F", "") + SubjectBytes("ADAM", "001", "", "", "M", ""));
  std::string title, caption, first, second;
  keys().Then([&] {
    title = Trimmed(testenv::Row(3));
    caption = Trimmed(pc::ScreenText(4, 8, 60));
    first = pc::ScreenText(7, 8, 40);
    second = pc::ScreenText(8, 8, 40);
  });
  keys().Type("\x1b");
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_NE(title.find(" Subject Infomation "), std::string::npos);
  EXPECT_NE(caption.find("Name                    File Extension"), std::string::npos);
  EXPECT_EQ(first, Padded("ZOE", 35) + "  002");
  EXPECT_EQ(second, Padded("ADAM", 35) + "  001");
}

TEST_F(Subjects, RequiredFieldRightAfterStartUpThenCommit) {
  Lines message;
  int tones = -1;
  bool onTrials = false;
  std::string topic, title, dateRow;
  // Enter on the list's first line starts an addition. The callback then looks at the form before
  // a field has been filled in.
  keys().Type("\r").Then([&] {
    topic = CurrentHelpTopic();
    title = Trimmed(testenv::Row(2));
    dateRow = testenv::Row(4);
  });
  // The session starts with no trial count, so this first commit is held back and the cursor goes
  // to the trials field. The next keys, 25 and F3, therefore land there without any moves between
  // fields.
  keys().Press(pc::kF3);
  NoteMessage(message, tones);
  keys().Then([&] { onTrials = CursorOn(5, 21); });
  keys().Type("25").Press(pc::kF3);
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_EQ(topic, "SUBJECT ENTRY");
  EXPECT_NE(title.find(" Clairvoyance Test Subject Information "), std::string::npos);
  EXPECT_EQ(dateRow.substr(2, 11), "Sex (M/F): ");
  EXPECT_EQ(dateRow.substr(44, 34), "Test Date: 05-03-1990  Time: 12:00");
  EXPECT_EQ(message, (Lines{"Required Field!", "Please enter a number between 1 and 1000."}));
  EXPECT_EQ(tones, 1);
  EXPECT_TRUE(onTrials);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(session.trialCount, 25);
  EXPECT_EQ(session.subjectCode, "001");
  EXPECT_EQ(session.subjectName, std::string(35, ' '));
  // Year times 1000 plus the day of the year: May 3, 1990 is 31 + 28 + 31 + 30 + 3 = 123, giving
  // 1990123.
  EXPECT_EQ(session.testDate, 1990123);
  EXPECT_EQ(session.testTime, "12:00");
  // The table's time field has four characters, so 12:00 is stored as 12:0 while the session keeps
  // all five. Name, sex and birthday may stay blank at commit.
  EXPECT_EQ(Table(), SubjectBytes("", "001", "05-03-1990", "12:0", "", ""));
  EXPECT_EQ(AddCount(), 1);
}

TEST_F(Subjects, EditingAnExistingSubjectRewritesItsRecordKeepingReserved) {
  std::string reserved;
  // Gives the reserved bytes distinct values from 1 to 248, with byte 5 then set to 255, so lost,
  // shifted or altered bytes show up in the table comparison.
  for (int i = 0; i < 20; ++i) reserved += static_cast<char>(i * 13 + 1);
  reserved[5] = '\xff';
  const std::string other = SubjectBytes("FIRST", "001", "", "", "M", "");
  testenv::WriteFile(dir_ / "VTSUBJCT.TBL",
                     other + SubjectBytes("JANE DOE", "007", "01-02-1989", "0930", "F", "07-04-1960", reserved));
  Lines sexObject, timeHigh, timeNegative;
  int tones = 0;
  std::string notesPrompt;
  // The list opens on the add line, so one Down reaches FIRST and the second reaches JANE DOE.
  keys().Press(pc::kDown).Press(pc::kDown).Type("\r");  // the second subject
  keys().Type("\r");                                    // name kept
  // From here the keys follow the form's order: sex, birthday, test date, time, trials, notes. A
  // refused value keeps the cursor in its field, which is why the next attempt is typed without
  // moving back.
  keys().Type("y\r");
  NoteMessage(sexObject, tones);
  keys().Type("m\r\r");  // sex, birthday
  keys().Type("12-25-1990\r");
  keys().Type("2400\r");
  NoteMessage(timeHigh, tones);
  keys().Type("-5\r");
  NoteMessage(timeNegative, tones);
  keys().Type("13:20\r24\r");
  keys().Then([&] { notesPrompt = Message()[0]; });
  keys().Type("hello").Press(pc::kF3);
  chosen = SelectSubject(settings, TestKind::kTelepathy, session);
  EXPECT_EQ(sexObject, (Lines{"I'm sorry, but I'm not a sex object.", "Male or Female, PLEASE!"}));
  const Lines timeMessage{"The time value must be between 0 and 2359 (military time).",
                          "Example -- 1:20pm would be entered as 1320."};
  EXPECT_EQ(timeHigh, timeMessage);
  EXPECT_EQ(timeNegative, timeMessage);
  EXPECT_EQ(tones, 3);
  EXPECT_EQ(notesPrompt, "Enter the text of the note.");
  // Only the second record may change. The lower-case m is stored as M, the untouched birthday and
  // reserved bytes survive, and trials and notes go to the session, not the table.
  EXPECT_EQ(Table(), other + SubjectBytes("JANE DOE", "007", "12-25-1990", "13:2", "M", "07-04-1960", reserved));
  EXPECT_TRUE(chosen);
  EXPECT_EQ(session.subjectName, Padded("JANE DOE", 35));
  EXPECT_EQ(session.subjectCode, "007");
  // December 25 is six days before day 365, hence day 359 of 1990.
  EXPECT_EQ(session.testDate, 1990359);
  EXPECT_EQ(session.testTime, "13:20");
  EXPECT_EQ(session.trialCount, 24);
  EXPECT_EQ(session.notes, Padded("hello", 65));
}

// Each case reaches its field with Up from the name field (the fields form
// a ring), types a value and presses Enter.
TEST_F(Subjects, FieldChecks) {
  const Lines trialsRange{"Please enter a number between 1 and 1000.",
                          "Maximum of 1000 trials per test.  This is a required field."};
  const Lines even{"Please enter an EVEN number.", ""};
  const Lines timeMessage{"The time value must be between 0 and 2359 (military time).",
                          "Example -- 1:20pm would be entered as 1320."};
  const Lines sexPrompt{"Enter subject's sex.  One character maximum.", ""};
  const Lines birthdayPrompt{"Enter subject's birthday in MM-DD-YYYY format.", ""};
  const Lines empty{"", ""};
  // The ring runs name, sex, birthday, test date, time, trials, notes, so two Ups reach trials,
  // three time and six sex. An accepted value moves on, and the message is then the next field's
  // prompt, empty for trials. A refused sex shows that field's own prompt, so the tone marks the
  // refusal. The pair 24.5 and 25.5 pins rounding of halves to the even number: rounding up would
  // turn 24.5 into 25, rounding down 25.5 into 25, and either would be refused as odd.
  const struct {
    const char* name;
    int type, ups;
    const char* typed;
    Lines message;
    int tones;
  } cases[] = {
      {"trials 0", 2, 2, "0", trialsRange, 1},
      {"trials 1001", 2, 2, "1001", trialsRange, 1},
      {"trials 1000", 2, 2, "1000", Lines{"Enter the text of the note.", ""}, 0},
      {"odd trials for psychokinesis", 4, 2, "25", even, 1},
      {"24.5 rounds to 24", 4, 2, "24.5", Lines{"Enter the text of the note.", ""}, 0},
      {"25.5 rounds to 26", 4, 2, "25.5", Lines{"Enter the text of the note.", ""}, 0},
      {"odd trials for a card test", 2, 2, "25", Lines{"Enter the text of the note.", ""}, 0},
      {"time 2359", 2, 3, "2359", empty, 0},
      {"time 2400", 2, 3, "2400", timeMessage, 1},
      {"sex X", 2, 6, "x", sexPrompt, 1},
      {"sex blank", 2, 6, " ", sexPrompt, 1},
      {"sex lower-case m", 2, 6, "m", birthdayPrompt, 0},
      {"sex F", 2, 6, "F", birthdayPrompt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    session.trialCount = 10;  // the trials field is passed on the way up
    Lines message;
    int tones = -1;
    keys().Type("\r");
    for (int i = 0; i < c.ups; ++i) keys().Press(pc::kUp);
    keys().Type(c.typed).Type("\r");
    NoteMessage(message, tones);
    // Escape leaves the form without a commit, so each case ends with false whether or not its
    // value was accepted.
    keys().Type("\x1b");
    chosen = SelectSubject(settings, static_cast<TestKind>(c.type), session);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(tones, c.tones);
    EXPECT_FALSE(chosen);
  }
}

// A damaged table's file code would name the session's files: zero bytes
// end the name early (every such subject writing CL000001.), separators
// lead it into another directory. Such a subject is refused, held until a
// key; a code of letters, digits and blanks is taken.
TEST_F(Subjects, AFileCodeThatCannotNameFilesIsRefused) {
  const Lines refused{"This subject's file code cannot name a file.", "The subject table may be damaged."};
  // Every code fills the three-character field exactly. The zero bytes need the counted
  // constructor, as a literal would end at the first one, and the escape character is split from
  // 01 because a hex escape would swallow the digits after it.
  const struct {
    std::string code;
    bool taken;
  } cases[] = {{std::string(3, '\0'), false},
               {"..\\", false},
               {"a/b", false},
               {"1 2", true},
               {"\x1b"
                "01",
                false},
               {"007", true},
               {"A1z", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.code));
    SetUp();
    const std::string table =
        SubjectBytes("ANN", "001", "", "", "F", "") + SubjectBytes("BOB", c.code, "", "", "M", "");
    testenv::WriteFile(dir_ / "VTSUBJCT.TBL", table);
    session.trialCount = 10;
    Lines message;
    int tones = -1;
    keys().Press(pc::kDown).Press(pc::kDown).Type("\r");
    NoteMessage(message, tones);
    keys().Type("\r").Press(pc::kF3);  // a key for the refusal, or on through the form and commit
    chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
    EXPECT_EQ(chosen, c.taken);
    if (c.taken) {
      EXPECT_EQ(session.subjectCode, c.code);
    } else {
      EXPECT_EQ(message, refused);
      EXPECT_EQ(tones, 1);
      // A refusal must leave the table byte for byte as it was.
      EXPECT_EQ(Table(), table);
    }
  }
}

// The test date must be a calendar date: a text that is none would be
// stored as some other day (13-45-2026 as 12-76-2026) and missed by every
// later search by date.
TEST_F(Subjects, TestDateMustBeACalendarDate) {
  const Lines refused{"Please enter the date as MM-DD-YYYY.", ""};
  const Lines accepted{"", ""};
  // The accepted cases cover a leap day, 31 + 29 = day 60 of 1992, and a date with slashes and a
  // two-digit year, 12/25/90, which becomes day 359 of 1990.
  const struct {
    const char* typed;
    Lines message;
    std::int32_t stored;
  } cases[] = {
      // A refused text leaves today's date from the form: 05-03-1990.
      {"13-45-2026", refused, 1990123},  {"02-29-1990", refused, 1990123}, {"12-25", refused, 1990123},
      {"02-29-1992", accepted, 1992060}, {"12/25/90", accepted, 1990359},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    session.trialCount = 10;
    // Zero is none of the expected dates, so a match proves that the form set the value. It does
    // so even though the form is left with Escape.
    session.testDate = 0;
    Lines message;
    int tones = -1;
    keys().Type("\r");
    for (int i = 0; i < 4; ++i) keys().Press(pc::kUp);
    // Empties the ten-character date first; otherwise a short text such as 12-25 could be
    // completed by what is left of today's date.
    for (int i = 0; i < 10; ++i) keys().Press(pc::kDel);
    keys().Type(c.typed).Type("\r");
    NoteMessage(message, tones);
    keys().Type("\x1b");
    chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(tones, c.message == refused ? 1 : 0);
    EXPECT_EQ(session.testDate, c.stored);
  }
}

TEST_F(Subjects, PsychokinesisAfterACardSessionAsksForAnEvenNumberAtCommit) {
  // An odd count left over from an earlier test is in range and thus passes as a filled field;
  // only the commit for this kind of test finds that it is not even.
  session.trialCount = 25;
  Lines message;
  int tones = -1;
  bool onTrials = false;
  keys().Type("\r").Press(pc::kF3);
  NoteMessage(message, tones);
  keys().Then([&] { onTrials = CursorOn(5, 21); });
  keys().Type("26").Press(pc::kF3);
  chosen = SelectSubject(settings, TestKind::kPsychokinesis, session);
  EXPECT_EQ(message, (Lines{"Please enter an EVEN number.", ""}));
  EXPECT_EQ(tones, 1);
  EXPECT_TRUE(onTrials);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(session.trialCount, 26);
}

TEST_F(Subjects, AnAbandonedAdditionStillUsesItsCode) {
  session.trialCount = 10;
  keys().Type("\r").Type("ANN\x1b");
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_FALSE(chosen);
  EXPECT_EQ(Table(), "");
  // The counter moves when the addition starts, not when it is committed, so ANN's unused 001 is
  // not given out again and BOB gets 002.
  EXPECT_EQ(AddCount(), 1);

  keys().Type("\r").Type("BOB").Press(pc::kF3);
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_EQ(session.subjectCode, "002");
  EXPECT_EQ(Table(), SubjectBytes("BOB", "002", "05-03-1990", "12:0", "", ""));
}

TEST_F(Subjects, CodesAlreadyInTheTableAreSkipped) {
  SetAddCount(0);  // the installer ran again
  testenv::WriteFile(dir_ / "VTSUBJCT.TBL",
                     SubjectBytes("A", "001", "", "", "M", "") + SubjectBytes("B", "002", "", "", "F", ""));
  session.trialCount = 10;
  keys().Type("\r").Press(pc::kF3);
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_EQ(session.subjectCode, "003");
  // From 0 the counter passes 001 and 002, both in the table, and stops at 003. The skipped
  // numbers are kept in the counter too, so it ends at 3, not 1.
  EXPECT_EQ(AddCount(), 3);
}

TEST_F(Subjects, TwoHundredAndOneAdditionsThenRefusal) {
  session.trialCount = 10;
  for (int k = 1; k <= 201; ++k) {
    keys().Type("\r").Press(pc::kF3);
    chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
    char code[4];
    std::snprintf(code, sizeof code, "%03d", k);
    // ASSERT ends the test at the first wrong code, so that one slip does not repeat through the
    // remaining additions.
    ASSERT_EQ(session.subjectCode, code);
  }
  EXPECT_EQ(Table().size(), 201u * 85u);
  // Tones add up over the whole test because SetUp is not called again, so the refusal is measured
  // as a difference.
  int tonesBefore = keys().ToneCount();
  Lines shown;
  keys().Type("\r").Then([&] { shown = Message(); }).Type(" ");
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_FALSE(chosen);
  EXPECT_EQ(shown, (Lines{"Maximum number of subjects reached.", "Unable to add."}));  // held until a key
  EXPECT_TRUE(keys().ScriptDone());
  EXPECT_EQ(keys().ToneCount(), tonesBefore + 1);
  EXPECT_EQ(Table().size(), 201u * 85u);
  // The refused addition takes no code: the counter stays at 201.
  EXPECT_EQ(AddCount(), 201);
}

TEST_F(Subjects, EveryOneOf205SubjectsIsReachable) {
  std::string table;
  // 205 records are more than additions can create, so the limit on adding must not cut the list
  // short. The codes are blank, which the file code check accepts.
  for (int k = 1; k <= 205; ++k) table += SubjectBytes("SUBJECT " + std::to_string(k), "", "", "", "M", "");
  testenv::WriteFile(dir_ / "VTSUBJCT.TBL", table);
  std::string lastRow, nameShown;
  for (int i = 0; i < 20; ++i) keys().Press(pc::kPgDn);
  for (int i = 0; i < 9; ++i) keys().Press(pc::kDown);
  // The add line and 205 subjects make 206 lines. The last one is expected on row 15, nine rows
  // below where the add line was first shown, so the list must have scrolled. Opening it then
  // shows that the selected record is the one displayed.
  keys().Then([&] { lastRow = Trimmed(pc::ScreenText(15, 8, 40)); }).Type("\r");
  keys().Then([&] { nameShown = Trimmed(pc::ScreenText(3, 17, 25)); }).Type("\x1b");
  chosen = SelectSubject(settings, TestKind::kClairvoyance, session);
  EXPECT_EQ(lastRow, "SUBJECT 205");
  EXPECT_EQ(nameShown, "SUBJECT 205");
  EXPECT_EQ(keys().ToneCount(), 0);
}

}  // namespace
