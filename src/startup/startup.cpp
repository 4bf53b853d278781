// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/startup.h"

#include <algorithm>
#include <string>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "startup/starterror.h"

using datafiles::FindSetupProblem;
using datafiles::HelpIndexEntry;
using datafiles::kHelpIndexName;
using datafiles::kHelpIndexRecordLength;
using datafiles::kMaxHelpTopics;
using datafiles::kSetupFileName;
using datafiles::ParseHelpIndexRecord;
using datafiles::ReadSetupFile;
using datafiles::RecordCount;
using datafiles::RecordFile;
using datafiles::Settings;
using datafiles::SettingsOf;
using datafiles::SetupProblem;
using datafiles::SetupValues;
using dialogs::AskInErrorColours;
using dialogs::HelpIndex;
using mainscreen::ClearWorkArea;
using values::Palette;

namespace startup {

namespace {

// The index of the first installed directory that has one with records,
// and that directory; "" when there is none.
std::string ReadInstalledIndex(std::string& indexBytes) {
  for (const std::string& dir : InstalledHelpDirectories()) {
    if (dir.empty()) continue;
    pc::Result<std::string> index = pc::ReadWholeFile(dir + std::string(kHelpIndexName));
    if (index && RecordCount(static_cast<std::int64_t>(index->size()), kHelpIndexRecordLength) > 0) {
      indexBytes = std::move(*index);
      return dir;
    }
  }
  indexBytes.clear();
  return {};
}

// The index in the program directory, created empty when missing; one
// that cannot be read counts as empty.
std::string ReadProgramIndex(const std::string& programPath) {
  RecordFile index;
  if (const pc::ErrorNumber err = index.Open(programPath + std::string(kHelpIndexName), kHelpIndexRecordLength))
    StartupError(err, ErrorRegion::kIndex, programPath);
  std::string indexBytes;
  const std::int32_t records = std::min(index.Count(), static_cast<std::int32_t>(kMaxHelpTopics));
  for (std::int32_t k = 1; k <= records; ++k) {
    const pc::Result<std::string> record = index.Read(k);
    if (!record) break;
    indexBytes += *record;
  }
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
  const std::string fileName = std::string(programPath) + std::string(kSetupFileName);
  const pc::Result<SetupValues> values = ReadSetupFile(fileName);
  if (!values) StartupError(values.error(), ErrorRegion::kSetup, programPath);
  if (const std::optional<SetupProblem> problem = FindSetupProblem(*values))
    SetupValueError(fileName, problem->setting, problem->rule);
  return SettingsOf(*values);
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

Settings LoadSetupAndHelp(HelpIndex& help) {
  Settings settings = LoadSetup("");
  help = HelpIndex{settings.programPath, {}};
  std::string indexBytes = ReadProgramIndex(settings.programPath);
  if (RecordCount(static_cast<std::int64_t>(indexBytes.size()), kHelpIndexRecordLength) == 0) {
    std::string installedDir = ReadInstalledIndex(indexBytes);
    if (!installedDir.empty()) help.directory = installedDir;
  }
  help.entries = LoadHelpIndex(indexBytes);
  if (help.entries.empty()) AskToGoOnWithoutHelp(settings.colors);
  return settings;
}

}  // namespace startup
