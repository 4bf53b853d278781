// The setup file reader: any bytes give values or an error number, and
// values that were read are written and read back unchanged.
#include "fuzzsupport.h"
#include "tables/tables.h"

namespace {

bool Same(const SetupValues& a, const SetupValues& b) {
  return a.programPath == b.programPath && a.dataPath == b.dataPath && a.flipsPerTrial == b.flipsPerTrial &&
         a.fg == b.fg && a.bg == b.bg && a.recordRawData == b.recordRawData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetupValues values;
  int err = ParseSetupText(std::string(fuzz::Bytes(data, size)), values);
  fuzz::Require(err == 0 || err == 6 || err == 13 || err == 62, "unexpected error number");
  if (err != 0) return 0;
  for (SetupLayout layout : {SetupLayout::kPrintZones, SetupLayout::kCompact}) {
    SetupValues again;
    fuzz::Require(ParseSetupText(SetupFileText(values, layout), again) == 0, "written values do not read");
    fuzz::Require(Same(values, again), "written values read back differently");
  }
  return 0;
}
