// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <limits>
#include <string>

#include "datafiles/datafiles.h"

namespace datafiles {

// Reads and writes fixed-length records by number, counted from 1, and packs the numbers and texts
// inside a record string. RecordFile multiplies the length kept by Open into byte offsets, so Open
// comes before the other calls. The Get functions accept a record that is too short, and the Put
// functions lengthen it. Numbers are stored low byte first.
std::int32_t RecordCount(std::int64_t fileLength, int recordLength) {
  if (fileLength <= 0 || recordLength <= 0) return 0;
  std::int64_t quotient = fileLength / recordLength;
  std::int64_t twiceRemainder = 2 * (fileLength % recordLength);
  // Rounds to the nearest count, ties to even: with 28-byte records, 70 bytes is 2.5 records and
  // gives 2, while 98 bytes is 3.5 and gives 4.
  if (twiceRemainder > recordLength || (twiceRemainder == recordLength && quotient % 2 == 1)) ++quotient;
  return static_cast<std::int32_t>(std::min<std::int64_t>(quotient, std::numeric_limits<std::int32_t>::max()));
}

pc::ErrorNumber RecordFile::Open(std::string_view name, int recordLength) {
  // At least 1, so that a zero or negative length never reaches the offset arithmetic.
  length_ = std::max(recordLength, 1);
  return file_.Open(name, pc::File::Mode::kRandom);
}

std::int32_t RecordFile::Count() const { return RecordCount(file_.Length(), length_); }

pc::Result<std::string> RecordFile::Read(std::int32_t k) {
  if (k < 1) return pc::kBadRecordNumber;
  std::string record(static_cast<std::size_t>(length_), '\0');
  // The cast comes before the multiplication, so offsets past 2 GB do not overflow 32 bits.
  if (const pc::ErrorNumber err =
          file_.ReadAt(static_cast<std::int64_t>(k - 1) * length_, record.data(), record.size()).error())
    return err;
  return record;
}

pc::ErrorNumber RecordFile::Write(std::int32_t k, std::string_view record) {
  if (k < 1) return pc::kBadRecordNumber;
  // Exactly one record length is written: a longer record is cut so it cannot spill into the next
  // one, and a shorter one is filled with zero bytes.
  std::string bytes(record.substr(0, static_cast<std::size_t>(length_)));
  bytes.resize(static_cast<std::size_t>(length_), '\0');
  return file_.WriteAt(static_cast<std::int64_t>(k - 1) * length_, bytes.data(), bytes.size());
}

namespace {

std::uint8_t ByteAt(std::string_view record, std::size_t offset) {
  return offset < record.size() ? static_cast<std::uint8_t>(record[offset]) : 0;
}

void EnsureSize(std::string& record, std::size_t size) {
  if (record.size() < size) record.resize(size, '\0');
}

}  // namespace

std::int16_t GetInt16(std::string_view record, std::size_t offset) {
  return static_cast<std::int16_t>(ByteAt(record, offset) | ByteAt(record, offset + 1) << 8);
}

std::int32_t GetInt32(std::string_view record, std::size_t offset) {
  std::uint32_t value = 0;
  // Unsigned arithmetic keeps a high byte from spreading its sign: FE FF FF FF becomes 0xFFFFFFFE,
  // then -2.
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(ByteAt(record, offset + i)) << (8 * i);
  return static_cast<std::int32_t>(value);
}

void PutInt16(std::string& record, std::size_t offset, std::int16_t value) {
  EnsureSize(record, offset + 2);
  auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<char>(bits & 0xFF);
  record[offset + 1] = static_cast<char>(bits >> 8);
}

void PutInt32(std::string& record, std::size_t offset, std::int32_t value) {
  EnsureSize(record, offset + 4);
  auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::string GetText(std::string_view record, std::size_t offset, std::size_t width) {
  std::string text;
  // substr throws when the offset lies past the end, so such a field stays empty here and comes
  // back all blanks.
  if (offset < record.size()) text = record.substr(offset, width);
  text.resize(width, ' ');
  return text;
}

void PutText(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
  EnsureSize(record, offset + width);
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  record.replace(offset, width, field);
}

}  // namespace datafiles
