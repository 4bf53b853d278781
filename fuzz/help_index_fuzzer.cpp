// The help index loader: any bytes fill at most 50 topics of 20-byte keys.
#include <algorithm>

#include "fuzzsupport.h"
#include "globals/globals.h"
#include "initglob/initglob.h"
#include "tables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadHelpIndex(fuzz::Bytes(data, size));
  std::int32_t records = RecordCount(static_cast<std::int64_t>(size), kHelpIndexRecordLength);
  fuzz::Require(HelpTopicCount == std::min(records, kMaxHelpTopics), "wrong topic count");
  for (int k = 1; k <= HelpTopicCount; ++k) fuzz::Require(HelpKey[k].size() == 20, "key not 20 bytes");
  return 0;
}
