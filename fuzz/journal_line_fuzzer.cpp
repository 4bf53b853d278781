// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's fast line reader against the full JSON parser: whatever
// the bytes, a line the fast reader takes is one the full parser reads as
// the same object, member for member and in the same order.
#include "fuzzsupport.h"
#include "journal/flatjson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Bytes(data, size);
  const std::optional<journal::Json> read = journal::ReadFlatObject(text);
  if (!read) return 0;
  const journal::Json& fast = *read;
  const journal::Json full = journal::Json::parse(text, nullptr, false);
  fuzz::Require(!full.is_discarded(), "the fast reader took a text that is no JSON");
  fuzz::Require(fast == full, "the fast reader read another object");
  fuzz::Require(fast.dump() == full.dump(), "the fast reader's members differ in order or kind");
  return 0;
}
