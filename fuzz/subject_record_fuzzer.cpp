// SPDX-License-Identifier: GPL-3.0-or-later
// The subject table: any file is counted, every record reads as 85 bytes,
// and rewriting a record's name keeps its other bytes and the file length.
#include "datafiles/datafiles.h"
#include "fuzzsupport.h"

using datafiles::GetText;
using datafiles::kSubjectName;
using datafiles::kSubjectRecordLength;
using datafiles::kSubjectReserved;
using datafiles::PutText;
using datafiles::RecordCount;
using datafiles::RecordFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PutFile("VTSUBJCT.TBL", fuzz::Bytes(data, size));
  RecordFile table;
  fuzz::Require(table.Open(fuzz::WorkDirectory() + "VTSUBJCT.TBL", kSubjectRecordLength) == pc::kNoError,
                "cannot open");
  std::int32_t count = table.Count();
  fuzz::Require(count == RecordCount(static_cast<std::int64_t>(size), kSubjectRecordLength), "wrong count");
  for (std::int32_t k = 1; k <= count; ++k) {
    const pc::Result<std::string> read = table.Read(k);
    fuzz::Require(read.ok() && read->size() == 85, "record not 85 bytes");
    const std::string& record = *read;
    std::string name = GetText(record, kSubjectName);
    std::string rewritten = record;
    PutText(rewritten, kSubjectName.offset, 25, name.substr(0, 25));
    fuzz::Require(rewritten.size() == 85, "rewritten record grew");
    fuzz::Require(rewritten.compare(25, 60, record, 25, 60) == 0, "bytes after the name changed");
    std::int64_t length = table.Length();
    fuzz::Require(table.Write(k, rewritten) == pc::kNoError, "cannot rewrite");
    fuzz::Require(table.Length() == std::max<std::int64_t>(length, static_cast<std::int64_t>(k) * 85),
                  "length changed beyond the record");
    fuzz::Require(GetText(rewritten, kSubjectReserved.offset, 20) == GetText(record, kSubjectReserved.offset, 20),
                  "reserved bytes changed");
  }
  return 0;
}
