// SPDX-License-Identifier: GPL-3.0-or-later
// The trial data line parser and the test record fields: any line reads
// as six 32-bit numbers or is refused, and what is read writes back to the
// same numbers.
#include "datafiles/datafiles.h"
#include "fuzzsupport.h"

using datafiles::FormatTrialLine;
using datafiles::GetText;
using datafiles::kRecClosingNotes;
using datafiles::kRecFileName;
using datafiles::kTestRecordLength;
using datafiles::ParseTrialLine;
using datafiles::TrialLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::Bytes(data, size);
  if (const std::optional<TrialLine> line = ParseTrialLine(bytes)) {
    std::string written = FormatTrialLine(line->f[1], line->f[2], line->f[3], line->f[4], line->f[5], line->f[6]);
    const std::optional<TrialLine> again = ParseTrialLine(written);
    fuzz::Require(again.has_value(), "written line does not parse");
    for (int k = 1; k <= 6; ++k) fuzz::Require(again->f[k] == line->f[k], "written line reads back differently");
  }
  std::string record(bytes.substr(0, kTestRecordLength));
  fuzz::Require(GetText(record, kRecFileName).size() == 12, "file name width");
  fuzz::Require(GetText(record, kRecClosingNotes).size() == 70, "notes width");
  return 0;
}
