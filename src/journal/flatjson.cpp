// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/flatjson.h"

#include <cstdint>
#include <string>

namespace journal {

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the UTF-8 sequence at text[pos] (its first byte 0x80 or
// more), 0 when it is not a well-formed one: no overlong forms, no
// surrogates, nothing past U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t pos) {
  auto at = [&](std::size_t k) { return pos + k < text.size() ? static_cast<unsigned char>(text[pos + k]) : 0; };
  const unsigned char lead = at(0);
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!InRange(at(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!InRange(at(k), 0x80, 0xBF)) return 0;
  return length;
}

// A string token from text[pos] (its opening quote) on; pos ends past its
// closing quote.
bool ReadString(std::string_view text, std::size_t& pos, std::string_view& value) {
  const std::size_t start = ++pos;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"') {
      value = text.substr(start, pos - start);
      ++pos;
      return true;
    }
    if (c == '\\' || c < 0x20) return false;
    if (c < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return false;
}

constexpr std::size_t kMostDigits = 18;  // always within 64 bits

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An integer token; non-negative ones are kept unsigned, as the full
// parser keeps them.
bool ReadInteger(std::string_view text, std::size_t& pos, Json& value) {
  const bool negative = text[pos] == '-';
  if (negative) ++pos;
  const std::size_t first = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  const std::size_t digits = pos - first;
  if (digits == 0 || digits > kMostDigits) return false;
  if (text[first] == '0' && (digits > 1 || negative)) return false;
  if (pos < text.size() && (text[pos] == '.' || text[pos] == 'e' || text[pos] == 'E')) return false;
  std::uint64_t magnitude = 0;
  for (std::size_t k = first; k < pos; ++k) magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[k] - '0');
  if (negative) {
    value = -static_cast<std::int64_t>(magnitude);
  } else {
    value = magnitude;
  }
  return true;
}

bool ReadValue(std::string_view text, std::size_t& pos, Json& value) {
  if (pos >= text.size()) return false;
  if (text[pos] == '"') {
    std::string_view s;
    if (!ReadString(text, pos, s)) return false;
    value = std::string(s);
    return true;
  }
  if (text.substr(pos, 4) == "null") {
    pos += 4;
    value = nullptr;
    return true;
  }
  if (text[pos] == '-' || IsDigit(text[pos])) return ReadInteger(text, pos, value);
  return false;
}

}  // namespace

std::optional<Json> ReadFlatObject(std::string_view text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
  Json members = Json::object();
  constexpr std::size_t kEntryMembers = 16;  // an opening entry's
  members.get_ref<Json::object_t&>().reserve(kEntryMembers);
  std::size_t pos = 1;
  if (text.size() > 2) {
    for (;;) {
      std::string_view key;
      if (pos >= text.size() || text[pos] != '"' || !ReadString(text, pos, key)) return std::nullopt;
      if (pos >= text.size() || text[pos] != ':') return std::nullopt;
      ++pos;
      Json value;
      if (!ReadValue(text, pos, value)) return std::nullopt;
      const std::string name(key);
      if (members.contains(name)) return std::nullopt;
      members.emplace(name, std::move(value));
      if (pos >= text.size()) return std::nullopt;
      if (text[pos] != ',') break;
      ++pos;
    }
  }
  if (pos != text.size() - 1) return std::nullopt;
  return members;
}

Json ParseLine(std::string_view text) {
  if (std::optional<Json> flat = ReadFlatObject(text)) return std::move(*flat);
  return Json::parse(text, nullptr, false);
}

}  // namespace journal
