#include <array>
#include <cstring>

#include "tables/tables.h"

namespace {

// A number's text is built from groups of four digits: the leading group
// (sign position and its digits, no leading zeros) from one table, the
// following groups with their zeros from another. Each entry is copied
// whole; a leading entry keeps its length in its last byte.
constexpr int kGroup = 10000;
constexpr std::size_t kLeadSize = 8, kLeadLength = kLeadSize - 1;

using LeadEntry = std::array<char, kLeadSize>;
using GroupEntry = std::array<char, 4>;

constexpr std::array<LeadEntry, kGroup> MakeLeads() {
  std::array<LeadEntry, kGroup> leads{};
  for (int n = 0; n < kGroup; ++n) {
    char digits[4];
    int count = 0;
    for (int v = n; count == 0 || v > 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    LeadEntry& e = leads[static_cast<std::size_t>(n)];
    e[0] = ' ';
    for (int k = 0; k < count; ++k) e[static_cast<std::size_t>(1 + k)] = digits[count - 1 - k];
    e[kLeadLength] = static_cast<char>(1 + count);
  }
  return leads;
}

constexpr std::array<GroupEntry, kGroup> MakeGroups() {
  std::array<GroupEntry, kGroup> groups{};
  for (int n = 0; n < kGroup; ++n)
    for (int k = 0, v = n; k < 4; ++k, v /= 10)
      groups[static_cast<std::size_t>(n)][3 - k] = static_cast<char>('0' + v % 10);
  return groups;
}

constexpr std::array<LeadEntry, kGroup> kLeads = MakeLeads();
constexpr std::array<GroupEntry, kGroup> kGroups = MakeGroups();

// The longest line: six ten-digit numbers with sign and blank, two names,
// their blanks and CR LF, and the slack of a whole table entry.
constexpr std::size_t kLongestLine = 256;

inline char* PutLead(char* out, std::uint32_t group) {
  const LeadEntry& e = kLeads[group];
  std::memcpy(out, e.data(), kLeadSize);
  return out + e[kLeadLength];
}

inline char* PutGroup(char* out, std::uint32_t group) {
  std::memcpy(out, kGroups[group].data(), 4);
  return out + 4;
}

// The sign position, the digits and one blank; the output needs
// kLeadSize bytes of room past the text.
inline char* PutNumber(char* out, std::int32_t n) {
  const std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  char* const sign = out;
  if (magnitude < kGroup) [[likely]] {
    out = PutLead(out, magnitude);
  } else if (magnitude < kGroup * kGroup) {
    out = PutGroup(PutLead(out, magnitude / kGroup), magnitude % kGroup);
  } else {
    out = PutLead(out, magnitude / (kGroup * kGroup));
    out = PutGroup(PutGroup(out, magnitude / kGroup % kGroup), magnitude % kGroup);
  }
  *sign = n < 0 ? '-' : ' ';
  *out = ' ';
  return out + 1;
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
  out = PutNumber(out, trial);
  out = PutNumber(out, flip);
  out = PutNumber(out, value);
  out = PutNumber(out, sum);
  out = PutNumber(out, total);
  return PutLineEnd(out);
}

}  // namespace

RawLineWriter::RawLineWriter(Sink sink) : sink_(std::move(sink)), buffer_(new char[kRawPiece + kLongestLine]) {}

char* RawLineWriter::Room() { return buffer_.get() + used_; }

void RawLineWriter::Used(char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.get());
  if (used_ < kRawPiece) [[likely]]
    return;
  sink_(std::string_view(buffer_.get(), kRawPiece));
  used_ -= kRawPiece;
  std::memmove(buffer_.get(), buffer_.get() + kRawPiece, used_);
}

void RawLineWriter::CardLine(std::int32_t set, std::int32_t card, std::string_view target, std::string_view call,
                             std::int32_t matches) {
  // Names longer than a line's room are cut rather than overrun it.
  const std::size_t room = (kLongestLine - 6 * 12) / 2;
  char* out = PutNumber(PutNumber(Room(), set), card);
  out = PutText(PutText(out, " "), target.substr(0, room));
  out = PutText(PutText(out, "  "), call.substr(0, room));
  Used(PutLineEnd(PutNumber(out, matches)));
}

void RawLineWriter::FlipLine(std::int32_t trial, std::int32_t flip, std::int32_t value, std::int32_t sum,
                             std::int32_t total) {
  Used(PutFlipLine(Room(), trial, flip, value, sum, total));
}

void RawLineWriter::FlipLines(std::int32_t trial, std::int32_t firstFlip, const std::uint64_t* masks,
                              std::int64_t count, std::int32_t& sum, std::int32_t& total) {
  char trialText[kLongestLine] = {};
  const std::size_t trialSize = static_cast<std::size_t>(PutNumber(trialText, trial) - trialText);
  static constexpr char kValueTexts[2][4] = {"-1 ", " 1 "};
  std::int32_t s = sum, t = total;
  for (std::int64_t i = 0; i < count; ++i) {
    const unsigned bit = (masks[i / 64] >> (i % 64)) & 1;
    const std::int32_t value = static_cast<std::int32_t>(2 * bit) - 1;
    s += value;
    t += value;
    char* out = Room();
    std::memcpy(out, trialText, 16);
    out += trialSize;
    out = PutNumber(out, firstFlip + static_cast<std::int32_t>(i));
    std::memcpy(out, kValueTexts[bit], 4);
    out = PutNumber(PutNumber(out + 3, s), t);
    Used(PutLineEnd(out));
  }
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
