// SPDX-License-Identifier: GPL-3.0-or-later
// The counter file: any contents give counters, the next session number
// follows the stored one (a negative one counts as 0), and subject codes
// stay within 001 to 201.
#include "datafiles/datafiles.h"
#include "fuzzsupport.h"

using datafiles::GetInt16;
using datafiles::NextSessionNumber;
using datafiles::NextSubjectCode;
using datafiles::ReadCounter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::Bytes(data, size);
  const std::string& dir = fuzz::WorkDirectory();
  fuzz::PutFile("SESSION.TBL", bytes);
  const pc::Result<std::int16_t> lastRead = ReadCounter(dir, 1), addedRead = ReadCounter(dir, 2);
  fuzz::Require(lastRead.ok() && addedRead.ok(), "counters unreadable");
  const std::int16_t last = *lastRead, added = *addedRead;
  fuzz::Require(last == GetInt16(bytes, 0), "session counter misread");
  fuzz::Require(added == (size > 128 ? GetInt16(bytes.substr(128), 0) : 0), "subject counter misread");

  const pc::Result<std::int16_t> next = NextSessionNumber(dir);
  fuzz::Require(next.ok(), "session number failed");
  const std::int16_t session = *next;
  // A negative counter (a damaged file) counts as 0.
  const int usable = last < 0 ? 0 : last;
  const int expected = usable + 1 > 32000 ? 0 : usable + 1;
  fuzz::Require(session == expected && session >= 0, "wrong next session number");

  std::vector<std::string> inUse;
  for (std::size_t i = 0; i + 3 <= std::min<std::size_t>(size, 60); i += 3) inUse.emplace_back(bytes.substr(i, 3));
  const pc::Result<std::optional<std::string>> code = NextSubjectCode(dir, inUse);
  fuzz::Require(code.ok(), "subject code failed");
  const pc::Result<std::int16_t> after = ReadCounter(dir, 2);
  fuzz::Require(after.ok(), "counter unreadable after the addition");
  if (!code->has_value()) {
    fuzz::Require(*after == added, "refusal changed the counter");
  } else {
    fuzz::Require((*code)->size() == 3 && *after > added && *after <= 201, "code out of range");
  }
  return 0;
}
