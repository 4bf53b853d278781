// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "datafiles/datafiles.h"

namespace {

// Packs and unpacks help records of fixed layout: in an index record a blank-padded key fills
// bytes 0 to 19, and two 32-bit numbers follow at 20 and 24.
constexpr std::size_t kKeyWidth = 20;
constexpr std::size_t kFirstLineOffset = 20;
constexpr std::size_t kLastLineOffset = 24;

}  // namespace

HelpIndexEntry ParseHelpIndexRecord(std::string_view record) {
  HelpIndexEntry entry;
  entry.key = GetText(record, 0, kKeyWidth);
  entry.first = GetInt32(record, kFirstLineOffset);
  entry.last = GetInt32(record, kLastLineOffset);
  return entry;
}

std::string HelpIndexRecord(std::string_view key, std::int32_t first, std::int32_t last) {
  std::string record(kHelpIndexRecordLength, '\0');
  PutText(record, 0, kKeyWidth, key);
  PutInt32(record, kFirstLineOffset, first);
  PutInt32(record, kLastLineOffset, last);
  return record;
}

// Starts empty because PutText grows the record to full width, cutting longer text and padding
// shorter text.
std::string HelpLineRecord(std::string_view text) {
  std::string record;
  PutText(record, 0, kHelpLineLength, text);
  return record;
}
