#include "globals/globals.h"

std::array<std::string, kTextLineCount + 1> TextLines;
std::array<SavedCell, kScreenBufferCells + 1> ScreenBuffer;
std::array<ColorPair, 7> ColorTable;

std::string ProgramPath;
std::string DataPath;
std::int32_t FlipsPerTrial = 0;
std::string RecordRawData;

std::int16_t SubjectChosen = 0;
std::string SubjectName;
std::string SubjectCode;
std::int32_t TestDate = 0;
std::string TestTime;
std::int16_t TrialCount = 0;
std::string SessionNotes;
std::int32_t TestNumber = 0;

std::array<std::string, 3> TargetName;
std::array<std::string, 6> CardName;
std::array<std::array<std::int16_t, 3>, 7> CardPosition;

void ResetGlobals() {
  TextLines.fill({});
  ScreenBuffer.fill({});
  ColorTable.fill({});
  ProgramPath.clear();
  DataPath.clear();
  FlipsPerTrial = 0;
  RecordRawData.clear();
  SubjectChosen = 0;
  SubjectName.clear();
  SubjectCode.clear();
  TestDate = 0;
  TestTime.clear();
  TrialCount = 0;
  SessionNotes.clear();
  TestNumber = 0;
  TargetName.fill({});
  CardName.fill({});
  CardPosition.fill({});
}
