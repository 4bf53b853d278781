// SPDX-License-Identifier: GPL-3.0-or-later
// The counter file: any contents give counters, the next session number
// follows the stored one (a negative one counts as 0), and subject codes
// stay within 001 to 201.
#include "datafiles/datafiles.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::Bytes(data, size);
  const std::string& dir = fuzz::WorkDirectory();
  fuzz::PutFile("SESSION.TBL", bytes);
  std::int16_t last = 0, added = 0;
  fuzz::Require(ReadCounter(dir, 1, last) == 0 && ReadCounter(dir, 2, added) == 0, "counters unreadable");
  fuzz::Require(last == GetInt16(bytes, 0), "session counter misread");
  fuzz::Require(added == (size > 128 ? GetInt16(bytes.substr(128), 0) : 0), "subject counter misread");

  std::int16_t session = -1;
  fuzz::Require(NextSessionNumber(dir, session) == 0, "session number failed");
  // A negative counter (a damaged file) counts as 0.
  const int usable = last < 0 ? 0 : last;
  const int expected = usable + 1 > 32000 ? 0 : usable + 1;
  fuzz::Require(session == expected && session >= 0, "wrong next session number");

  std::vector<std::string> inUse;
  for (std::size_t i = 0; i + 3 <= std::min<std::size_t>(size, 60); i += 3) inUse.emplace_back(bytes.substr(i, 3));
  std::string code;
  bool refused = false;
  fuzz::Require(NextSubjectCode(dir, inUse, code, refused) == 0, "subject code failed");
  std::int16_t after = 0;
  fuzz::Require(ReadCounter(dir, 2, after) == 0, "counter unreadable after the addition");
  if (refused) {
    fuzz::Require(after == added, "refusal changed the counter");
  } else {
    fuzz::Require(code.size() == 3 && after > added && after <= 201, "code out of range");
  }
  return 0;
}
