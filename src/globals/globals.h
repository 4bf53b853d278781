// The program-wide state shared by the modules of both programs: the line
// table of windows and menus, the screen save buffer, the colour table, the
// settings of the setup file, the session variables and the card and target
// tables. Tables are numbered from 1, entry 0 is unused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Screen roles of ColorTable.
enum ColorRole { kNormal = 1, kBold, kWarning, kMenu, kError, kGraphic };

struct ColorPair {
  std::int16_t fg = 0;
  std::int16_t bg = 0;
};

struct SavedCell {
  std::int16_t ch = 0, fg = 0, bg = 0;
};

constexpr int kTextLineCount = 200;
constexpr int kScreenBufferCells = 1600;

// Lines of windows and items of menus (entries 1 to 200).
extern std::array<std::string, kTextLineCount + 1> TextLines;
// SaveScreen / RestoreScreen (entries 1 to 1600).
extern std::array<SavedCell, kScreenBufferCells + 1> ScreenBuffer;
// Normal, Bold, Warning, Menu, Error, Graphic (entries 1 to 6).
extern std::array<ColorPair, 7> ColorTable;

// Settings of the setup file.
extern std::string ProgramPath;
extern std::string DataPath;
extern std::int32_t FlipsPerTrial;
extern std::string RecordRawData;

// Session variables.
extern std::int16_t SubjectChosen;
extern std::string SubjectName;  // 35 characters
extern std::string SubjectCode;  // 3 characters
extern std::int32_t TestDate;    // day number
extern std::string TestTime;
extern std::int16_t TrialCount;
extern std::string SessionNotes;  // 65 characters
extern std::int32_t TestNumber;

// Card and target tables.
extern std::array<std::string, 3> TargetName;                    // 1 HIGH, 2 LOW
extern std::array<std::string, 6> CardName;                      // 1 Cross ... 5 Circle
extern std::array<std::array<std::int16_t, 3>, 7> CardPosition;  // [k][1] x, [k][2] y

// Puts every shared variable back to its start-up value (texts empty,
// numbers 0): the start of a program run, and of each headless test.
void ResetGlobals();
