// SPDX-License-Identifier: GPL-3.0-or-later
// The help index loader: any bytes fill at most 50 topics of 20-byte keys.
#include <algorithm>
#include <vector>

#include "datafiles/datafiles.h"
#include "fuzzsupport.h"
#include "startup/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<HelpIndexEntry> entries = LoadHelpIndex(fuzz::Bytes(data, size));
  std::int32_t records = RecordCount(static_cast<std::int64_t>(size), kHelpIndexRecordLength);
  fuzz::Require(static_cast<std::int32_t>(entries.size()) == std::min(records, kMaxHelpTopics), "wrong topic count");
  for (const HelpIndexEntry& entry : entries) fuzz::Require(entry.key.size() == 20, "key not 20 bytes");
  return 0;
}
