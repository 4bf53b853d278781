// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "datafiles/datafiles.h"

namespace {

// A number's text is built from groups of four digits: the leading group
// with its sign and the closing blank (which the next group, if any,
// overwrites), then each following group with its zeros. Every entry is
// eight bytes, copied whole; a leading entry keeps its length in its last
// byte. The tables are made on first use: a program that writes no raw
// data never has them in memory.
constexpr std::int32_t kGroup = 10000;
constexpr std::size_t kEntry = 8, kLength = kEntry - 1;
using Entry = std::array<char, kEntry>;

struct NumberTables {
  NumberTables();
  std::array<Entry, 2 * kGroup - 1> leads;  // indexed by the signed group + 9999
  std::array<Entry, kGroup> groups;
};

NumberTables::NumberTables() : leads{}, groups{} {
  for (std::int32_t n = -(kGroup - 1); n < kGroup; ++n) {
    char digits[4];
    int count = 0;
    for (std::int32_t v = n < 0 ? -n : n; count == 0 || v > 0; v /= 10)
      digits[count++] = static_cast<char>('0' + v % 10);
    Entry& e = leads[static_cast<std::size_t>(n + kGroup - 1)];
    std::size_t size = 0;
    e[size++] = n < 0 ? '-' : ' ';
    for (int k = count - 1; k >= 0; --k) e[size++] = digits[k];
    e[size++] = ' ';
    e[kLength] = static_cast<char>(size);
  }
  for (std::int32_t n = 0; n < kGroup; ++n) {
    Entry& e = groups[static_cast<std::size_t>(n)];
    for (std::int32_t k = 0, v = n; k < 4; ++k, v /= 10)
      e[static_cast<std::size_t>(3 - k)] = static_cast<char>('0' + v % 10);
    e[4] = ' ';
  }
}

const NumberTables& Tables() {
  static const NumberTables tables;
  return tables;
}

// The longest line: six ten-digit numbers with sign and blank, two names,
// their blanks and CR LF, and the slack of a whole table entry.
constexpr std::size_t kLongestLine = 256;

enum class Closing { kBlank, kMoreGroups };

// One load for the text and its length (the entry's last byte).
inline char* PutLead(char* out, const NumberTables& t, std::int32_t group, Closing closing) {
  std::uint64_t e;
  std::memcpy(&e, t.leads[static_cast<std::size_t>(group + kGroup - 1)].data(), kEntry);
  std::memcpy(out, &e, kEntry);
  const std::size_t size = std::endian::native == std::endian::little ? e >> 56 : e & 0xff;
  return out + size - (closing == Closing::kBlank ? 0 : 1);
}

// A following group, with the closing blank or without it.
inline char* PutGroup(char* out, const NumberTables& t, std::uint32_t group, Closing closing) {
  std::memcpy(out, t.groups[group].data(), kEntry);
  return out + (closing == Closing::kBlank ? 5 : 4);
}

// The sign position, the digits and one blank; the output needs kEntry
// bytes of room past the text.
inline char* PutNumber(char* out, const NumberTables& t, std::int32_t n) {
  if (n > -kGroup && n < kGroup) [[likely]]
    return PutLead(out, t, n, Closing::kBlank);
  const std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  const std::int32_t sign = n < 0 ? -1 : 1;
  constexpr std::uint32_t kTwoGroups = static_cast<std::uint32_t>(kGroup) * kGroup;
  if (magnitude < kTwoGroups) {
    out = PutLead(out, t, sign * static_cast<std::int32_t>(magnitude / kGroup), Closing::kMoreGroups);
    return PutGroup(out, t, magnitude % kGroup, Closing::kBlank);
  }
  out = PutLead(out, t, sign * static_cast<std::int32_t>(magnitude / kTwoGroups), Closing::kMoreGroups);
  out = PutGroup(out, t, magnitude / kGroup % kGroup, Closing::kMoreGroups);
  return PutGroup(out, t, magnitude % kGroup, Closing::kBlank);
}

inline char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

inline char* PutLineEnd(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

inline char* PutFlipLine(char* out, std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t sum,
                         std::int32_t total) {
  const NumberTables& t = Tables();
  out = PutNumber(out, t, trial);
  out = PutNumber(out, t, flip);
  out = PutNumber(out, t, value);
  out = PutNumber(out, t, sum);
  out = PutNumber(out, t, total);
  return PutLineEnd(out);
}

}  // namespace

RawLineWriter::RawLineWriter(Sink sink) : sink_(std::move(sink)), buffer_(new char[kRawPiece + kLongestLine]) {}

char* RawLineWriter::Room() { return buffer_.get() + used_; }

void RawLineWriter::Used(char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.get());
  if (used_ < kRawPiece) [[likely]]
    return;
  // The whole lines of the first kRawPiece bytes go; a file cut short
  // afterwards still ends with a whole line.
  const char* start = buffer_.get();
  const std::size_t lastLineEnd = std::string_view(start, kRawPiece).rfind('\n');
  const std::size_t piece = lastLineEnd != std::string_view::npos ? lastLineEnd + 1 : kRawPiece;
  sink_(std::string_view(start, piece));
  used_ -= piece;
  std::memmove(buffer_.get(), buffer_.get() + piece, used_);
}

void RawLineWriter::CardLine(std::int32_t set, std::int32_t card, std::string_view target, std::string_view call,
                             std::int32_t matches) {
  // Names longer than a line's room are cut rather than overrun it.
  const std::size_t room = (kLongestLine - 6 * 12) / 2;
  const NumberTables& t = Tables();
  char* out = PutNumber(PutNumber(Room(), t, set), t, card);
  out = PutText(PutText(out, " "), target.substr(0, room));
  out = PutText(PutText(out, "  "), call.substr(0, room));
  Used(PutLineEnd(PutNumber(out, t, matches)));
}

void RawLineWriter::FlipLine(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t sum,
                             std::int32_t total) {
  Used(PutFlipLine(Room(), trial, flip, value, sum, total));
}

void RawLineWriter::FlipLines(std::int32_t trial, std::int32_t firstFlip, const std::uint64_t* masks,
                              std::int64_t count, std::int32_t& sum, std::int32_t& total) {
  const NumberTables& tables = Tables();
  char trialText[kLongestLine] = {};
  const std::size_t trialSize = static_cast<std::size_t>(PutNumber(trialText, tables, trial) - trialText);
  static constexpr char kValueTexts[2][4] = {"-1 ", " 1 "};
  std::int32_t s = sum, t = total;
  // The write position is kept here, not in the members, which the
  // character stores could otherwise alias.
  char* out = Room();
  const char* const full = buffer_.get() + kRawPiece;
  // The flip numbers count up: their groups are carried along, not divided
  // out of each one.
  std::int32_t flipHigh = firstFlip / kGroup, flipLow = firstFlip % kGroup;
  const bool stepped = firstFlip >= 0 && firstFlip + count < std::int64_t{kGroup} * kGroup;
  for (std::int64_t i = 0; i < count; ++i) {
    const unsigned bit = (masks[i / 64] >> (i % 64)) & 1;
    const std::int32_t value = static_cast<std::int32_t>(2 * bit) - 1;
    s += value;
    t += value;
    std::memcpy(out, trialText, 16);
    out += trialSize;
    if (!stepped) [[unlikely]] {
      out = PutNumber(out, tables, firstFlip + static_cast<std::int32_t>(i));
    } else if (flipHigh == 0) {
      out = PutLead(out, tables, flipLow, Closing::kBlank);
    } else {
      out = PutLead(out, tables, flipHigh, Closing::kMoreGroups);
      out = PutGroup(out, tables, static_cast<std::uint32_t>(flipLow), Closing::kBlank);
    }
    if (++flipLow == kGroup) {
      flipLow = 0;
      ++flipHigh;
    }
    std::memcpy(out, kValueTexts[bit], 4);
    out = PutLineEnd(PutNumber(PutNumber(out + 3, tables, s), tables, t));
    if (out >= full) [[unlikely]] {
      Used(out);
      out = Room();
    }
  }
  Used(out);
  sum = s;
  total = t;
}

void RawLineWriter::Flush() {
  if (used_ > 0) sink_(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

std::string FlipLineText(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t sum,
                         std::int32_t total) {
  char line[kLongestLine];
  return std::string(line, PutFlipLine(line, trial, flip, value, sum, total));
}
