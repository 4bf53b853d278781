// SPDX-License-Identifier: GPL-3.0-or-later
// The setup file reader: any bytes give values or an error number, and
// values that were read are written and read back unchanged.
#include "datafiles/datafiles.h"
#include "fuzzsupport.h"

using datafiles::ParseSetupText;
using datafiles::SetupFileText;
using datafiles::SetupLayout;
using datafiles::SetupValues;

namespace {

bool Same(const SetupValues& a, const SetupValues& b) {
  return a.programPath == b.programPath && a.dataPath == b.dataPath && a.flipsPerTrial == b.flipsPerTrial &&
         a.fg == b.fg && a.bg == b.bg && a.recordRawData == b.recordRawData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pc::Result<SetupValues> read = ParseSetupText(std::string(fuzz::Bytes(data, size)));
  const pc::ErrorNumber err = read.error();
  fuzz::Require(err == pc::kNoError || err == pc::kOverflow || err == pc::kTypeMismatch || err == pc::kInputPastEnd,
                "unexpected error number");
  if (err != pc::kNoError) return 0;
  const SetupValues& values = *read;
  for (SetupLayout layout : {SetupLayout::kPrintZones, SetupLayout::kCompact}) {
    const pc::Result<SetupValues> again = ParseSetupText(SetupFileText(values, layout));
    fuzz::Require(again.ok(), "written values do not read");
    fuzz::Require(Same(values, *again), "written values read back differently");
  }
  return 0;
}
