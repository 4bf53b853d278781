// SPDX-License-Identifier: GPL-3.0-or-later
// The real plot selection (type menu, criteria form, session list, detail
// window, scale menu and the plot) over a fuzzed VTRECORD.TBL and trial
// data file, driven by a short fuzzed key script. Whatever the files hold
// and whatever is typed, the screens end (or wait for more keys) and
// neither file is changed: the selection only reads.
#include <string>

#include "datafiles/datafiles.h"
#include "fuzzsupport.h"
#include "plotselect/plotselect.h"

using datafiles::kRecordFileName;
using datafiles::Settings;
using plotselect::ViewPlots;

namespace {

// The trial data file every seed's records name.
constexpr const char* kTrialFile = "CL000001.001";

std::string Contents(const std::string& name) {
  pc::Result<std::string> bytes = pc::ReadWholeFile(fuzz::WorkDirectory() + name);
  fuzz::Require(bytes.ok(), "a file read is gone");
  return std::move(*bytes);
}

}  // namespace

// After the key script: two bytes give the length of the table, then the
// table, then the trial data file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScreenInput input = fuzz::SplitScreenInput(fuzz::Bytes(data, size));
  if (input.files.size() < 2) return 0;
  const std::size_t tableLength =
      (static_cast<unsigned char>(input.files[0]) | static_cast<unsigned char>(input.files[1]) << 8) %
      (input.files.size() - 1);
  const std::string table(input.files.substr(2, tableLength));
  const std::string trial(input.files.substr(2 + tableLength));
  fuzz::PutFile(std::string(kRecordFileName), table);
  fuzz::PutFile(kTrialFile, trial);
  const Settings settings = fuzz::StartScreens(input.keys);
  fuzz::RunScreens([&settings] { ViewPlots(settings, ""); });
  fuzz::Require(Contents(std::string(kRecordFileName)) == table, "the record table changed");
  fuzz::Require(Contents(kTrialFile) == trial, "the trial data file changed");
  return 0;
}
