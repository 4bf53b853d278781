#include "initglob/initglob.h"

#include <algorithm>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "initglob/starterror.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

void FillCardTables() {
  TargetName[1] = "HIGH";
  TargetName[2] = "LOW";
  CardName[1] = "Cross";
  CardName[2] = "Square";
  CardName[3] = "Lines";
  CardName[4] = "Star";
  CardName[5] = "Circle";
  constexpr std::int16_t kPositions[6][2] = {{0, 12}, {65, 12}, {127, 12}, {189, 12}, {251, 12}, {165, 110}};
  for (int k = 1; k <= 6; ++k) {
    CardPosition[k][1] = kPositions[k - 1][0];
    CardPosition[k][2] = kPositions[k - 1][1];
  }
}

void ApplySetup(const SetupValues& values) {
  ProgramPath = values.programPath;
  DataPath = values.dataPath;
  FlipsPerTrial = values.flipsPerTrial;
  for (int k = kNormal; k <= kGraphic; ++k) ColorTable[k] = {values.fg[k - 1], values.bg[k - 1]};
  RecordRawData = values.recordRawData;
}

// The index of the first installed directory that has one with records,
// and that directory; "" when there is none.
std::string ReadInstalledIndex(std::string& indexBytes) {
  for (const std::string& dir : InstalledHelpDirectories()) {
    if (dir.empty()) continue;
    if (pc::ReadWholeFile(dir + std::string(kHelpIndexName), indexBytes) == 0 &&
        RecordCount(static_cast<std::int64_t>(indexBytes.size()), kHelpIndexRecordLength) > 0)
      return dir;
  }
  indexBytes.clear();
  return {};
}

// The index in the program directory, created empty when missing; one
// that cannot be read counts as empty.
std::string ReadProgramIndex() {
  RecordFile index;
  if (int err = index.Open(ProgramPath + std::string(kHelpIndexName), kHelpIndexRecordLength))
    StartupError(err, ErrorRegion::kIndex);
  std::string indexBytes, record;
  const std::int32_t records = std::min(index.Count(), static_cast<std::int32_t>(kMaxHelpTopics));
  for (std::int32_t k = 1; k <= records && index.Read(k, record) == 0; ++k) indexBytes += record;
  return indexBytes;
}

void AskToGoOnWithoutHelp() {
  ClearWorkArea(5);
  TextLines[1] = "  Cannot find HELP file.  Do you wish to continue?  ";
  const int answer = AskInErrorColours(10, 1);
  ClearWorkArea(8);
  if (answer == 1) StopProgram();
}

}  // namespace

std::vector<std::string> InstalledHelpDirectories() {
  std::vector<std::string> dirs = {pc::ProgramDirectory()};
  for (std::string& dir : pc::InstalledDataDirectories()) dirs.push_back(std::move(dir));
  return dirs;
}

void LoadSetup() {
  SetupValues values;
  const std::string fileName = ProgramPath + std::string(kSetupFileName);
  if (int err = ReadSetupFile(fileName, values)) StartupError(err, ErrorRegion::kSetup);
  SetupProblem problem;
  if (FindSetupProblem(values, problem)) SetupValueError(fileName, problem.setting, problem.rule);
  ApplySetup(values);
}

std::vector<HelpIndexEntry> LoadHelpIndex(std::string_view indexBytes) {
  const std::int32_t records = RecordCount(static_cast<std::int64_t>(indexBytes.size()), kHelpIndexRecordLength);
  std::vector<HelpIndexEntry> entries;
  for (std::int32_t k = 0; k < std::min(records, kMaxHelpTopics); ++k) {
    std::string record(indexBytes.substr(static_cast<std::size_t>(k) * kHelpIndexRecordLength, kHelpIndexRecordLength));
    record.resize(kHelpIndexRecordLength, '\0');
    entries.push_back(ParseHelpIndexRecord(record));
  }
  return entries;
}

HelpIndex InitGlobals() {
  FillCardTables();
  LoadSetup();
  HelpIndex help{ProgramPath, {}};
  std::string indexBytes = ReadProgramIndex();
  if (RecordCount(static_cast<std::int64_t>(indexBytes.size()), kHelpIndexRecordLength) == 0) {
    std::string installedDir = ReadInstalledIndex(indexBytes);
    if (!installedDir.empty()) help.directory = installedDir;
  }
  help.entries = LoadHelpIndex(indexBytes);
  if (help.entries.empty()) AskToGoOnWithoutHelp();
  return help;
}
