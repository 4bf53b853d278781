// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/html_text.h"

#include <charconv>
#include <cmath>

namespace report {
namespace {

// Turns raw text and numbers into what a page can carry. EscapeMarkup walks its input one UTF-8
// sequence at a time: SequenceLength measures and validates it, IsForbiddenControl and Reference
// then decide whether it is replaced, escaped or copied. Numbers enter through ReportFigure, which
// deals with non-finite values, or straight through FormatFigure, which picks the notation. Number
// formatting rests on std::to_chars, so the locale has no say in it, and no state is kept between
// calls.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The mask keeps the top two bits, which are 10 in a continuation byte: 0xA9 gives 0x80, while the
// lead byte 0xC3 gives 0xC0.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
size_t SequenceLength(std::string_view text) {
  // The text must not be empty, which EscapeMarkup's loop condition ensures. The cast matters
  // where char is signed: 0xC3 would be negative there and pass for ASCII below.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // With a second byte below 90 the value would fit three bytes: F0 8F BF BF would be U+FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes (80 to BF), C0 and C1, which could only begin overlong forms of
    // ASCII, and F5 upwards, which lies beyond U+10FFFF.
    return 0;
  }
  // A sequence cut off by the end of the text. This has to come before text[1] and the later bytes
  // are read.
  if (text.size() < length) return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) return 0;
  }
  return length;
}

// Expects one whole, well-formed sequence. C2 85 (U+0085) is refused, C2 A0 (the no-break space)
// is kept.
bool IsForbiddenControl(std::string_view sequence) {
  const auto first = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return (first < 0x20 && first != '\t' && first != '\n' && first != '\r') || first == 0x7F;
  // U+0080 to U+009F are C2 80 to C2 9F.
  return sequence.size() == 2 && first == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// An empty view means the character needs no reference.
std::string_view Reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

// to_chars writes no terminating zero, so the string is cut at the pointer it returns.
std::string Chars(double value, std::chars_format format, int precision) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

// The shortest text without exponent that reads back as the value; no "-0".
std::string Shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// Exactly 0 takes the fixed form and reads 0.0000; 0.001 reads 0.0010, and anything positive below
// it goes to scientific form.
std::string Probability(double p) {
  if (p == 0 || p >= 0.001) return Chars(p, std::chars_format::fixed, 4);
  return Chars(p, std::chars_format::scientific, 2);
}

std::string BayesFactor(double bf) {
  if (bf == 0) return "0";
  if (std::fabs(bf) >= 1000 || std::fabs(bf) < 0.01) return Chars(bf, std::chars_format::scientific, 2);
  // The floor of the logarithm is the place of the leading digit: 23.4 gives 1, hence one decimal,
  // and 0.0123 gives -2, hence four and the text 0.0123.
  const int decimals = 2 - static_cast<int>(std::floor(std::log10(std::fabs(bf))));
  return Chars(bf, std::chars_format::fixed, decimals);
}

}  // namespace

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t length = SequenceLength(text);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is dropped after a failure, so decoding resumes right behind it: a lone E2
      // followed by a less-than sign gives U+FFFD and then the escaped sign, not one replacement
      // that swallows both.
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    if (IsForbiddenControl(sequence)) {
      out += kReplacement;
    } else if (const auto reference = Reference(sequence[0]); length == 1 && !reference.empty()) {
      out += reference;
    } else {
      out += sequence;
    }
    text.remove_prefix(length);
  }
  return out;
}

// Works on bytes, so the two bytes of a non-ASCII letter collapse into one hyphen like any other
// run: "Zoë K." becomes "zo-k". A text without ASCII letters or digits gives an empty piece.
std::string FileNamePiece(std::string_view text) {
  constexpr size_t kMaxLength = 32;
  std::string piece;
  for (const char c : text) {
    // The limit counts hyphens too and may cut right after one; the trimming below the loop then
    // leaves a piece shorter than the limit.
    if (piece.size() == kMaxLength) break;
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      piece += lower;
    } else if (!piece.empty() && piece.back() != '-') {
      piece += '-';
    }
  }
  while (!piece.empty() && piece.back() == '-') piece.pop_back();
  return piece;
}

std::string FormatFigure(double number, Figure figure) {
  switch (figure) {
    // Rounded first so that halves go away from zero: 2.5 is written 3, where to_chars alone would
    // round to even and write 2.
    case Figure::kCount: return Chars(std::round(number), std::chars_format::fixed, 0);
    case Figure::kProbability: return Probability(number);
    case Figure::kDecimal: return Chars(number, std::chars_format::fixed, 3);
    case Figure::kBayesFactor: return BayesFactor(number);
    // Scaling by 1000 rounds to three decimals, and Shortest then drops the zeros: 2.0004 becomes
    // 2. A tiny negative such as -0.0001 rounds to minus zero, which Shortest writes as 0.
    case Figure::kShort: return Shortest(std::round(number * 1000) / 1000);
  }
  return {};
}

// The finiteness check lives here; FormatFigure has none, so figures that may be undefined should
// come this way.
std::string ReportFigure(double value, Figure figure) {
  return std::isfinite(value) ? FormatFigure(value, figure) : "\xE2\x80\x93";
}

}  // namespace report
