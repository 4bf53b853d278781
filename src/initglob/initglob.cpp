#include "initglob/initglob.h"

#include <algorithm>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "initglob/starterror.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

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
std::string ReadProgramIndex(const std::string& programPath) {
  RecordFile index;
  if (int err = index.Open(programPath + std::string(kHelpIndexName), kHelpIndexRecordLength))
    StartupError(err, ErrorRegion::kIndex, programPath);
  std::string indexBytes, record;
  const std::int32_t records = std::min(index.Count(), static_cast<std::int32_t>(kMaxHelpTopics));
  for (std::int32_t k = 1; k <= records && index.Read(k, record) == 0; ++k) indexBytes += record;
  return indexBytes;
}

void AskToGoOnWithoutHelp(const Palette& colors) {
  static const std::string kQuestion[] = {"  Cannot find HELP file.  Do you wish to continue?  "};
  ClearWorkArea(colors, 5);
  const int answer = AskInErrorColours(colors, 10, kQuestion);
  ClearWorkArea(colors, 8);
  if (answer == 1) StopProgram();
}

}  // namespace

std::vector<std::string> InstalledHelpDirectories() {
  std::vector<std::string> dirs = {pc::ProgramDirectory()};
  for (std::string& dir : pc::InstalledDataDirectories()) dirs.push_back(std::move(dir));
  return dirs;
}

Settings LoadSetup(std::string_view programPath) {
  SetupValues values;
  const std::string fileName = std::string(programPath) + std::string(kSetupFileName);
  if (int err = ReadSetupFile(fileName, values)) StartupError(err, ErrorRegion::kSetup, programPath);
  SetupProblem problem;
  if (FindSetupProblem(values, problem)) SetupValueError(fileName, problem.setting, problem.rule);
  return SettingsOf(values);
}

void LoadHelpIndex(std::string_view indexBytes) {
  std::int32_t records = RecordCount(static_cast<std::int64_t>(indexBytes.size()), kHelpIndexRecordLength);
  HelpTopicCount = static_cast<std::int16_t>(std::min(records, kMaxHelpTopics));
  for (int k = 1; k <= HelpTopicCount; ++k) {
    std::size_t start = static_cast<std::size_t>(k - 1) * kHelpIndexRecordLength;
    std::string record(indexBytes.substr(start, kHelpIndexRecordLength));
    record.resize(kHelpIndexRecordLength, '\0');
    HelpIndexEntry entry = ParseHelpIndexRecord(record);
    HelpKey[k] = entry.key;
    HelpRange[k][1] = entry.first;
    HelpRange[k][2] = entry.last;
  }
}

Settings InitGlobals() {
  Settings settings = LoadSetup("");
  HelpDirectory = settings.programPath;
  std::string indexBytes = ReadProgramIndex(settings.programPath);
  if (RecordCount(static_cast<std::int64_t>(indexBytes.size()), kHelpIndexRecordLength) == 0) {
    std::string installedDir = ReadInstalledIndex(indexBytes);
    if (!installedDir.empty()) HelpDirectory = installedDir;
  }
  LoadHelpIndex(indexBytes);
  if (HelpTopicCount == 0) AskToGoOnWithoutHelp(settings.colors);
  return settings;
}
