// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_keys.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace pc::term {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 64;

std::string Ext(unsigned char scan) { return ExtendedKey(scan); }

bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3f; }
bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2f; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7e; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first number of a parameter string ("1;5" gives 1), or fallback.
int FirstNumber(std::string_view params, int fallback) {
  if (params.empty() || params[0] < '0' || params[0] > '9') return fallback;
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = std::min(n * 10 + (c - '0'), 1000);
  }
  return n;
}

// Keys of the CSI/SS3 forms ending in a letter: cursor keys, Home, End,
// F1-F4 (xterm), Shift-Tab.
std::string LetterKey(char final) {
  switch (final) {
    case 'A': return Ext(kUp);
    case 'B': return Ext(kDown);
    case 'C': return Ext(kRight);
    case 'D': return Ext(kLeft);
    case 'H': return Ext(kHome);
    case 'F': return Ext(kEnd);
    case 'P': return Ext(kF1);
    case 'Q': return Ext(kF2);
    case 'R': return Ext(kF3);
    case 'S': return Ext(kF4);
    case 'Z': return Ext(15);
    default: return {};
  }
}

// Keys of the VT220 "CSI n ~" form (rxvt also ends it in ^ @ $ for the
// modified keys).
std::string TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Ext(kHome);
    case 2: return Ext(kIns);
    case 3: return Ext(kDel);
    case 4:
    case 8: return Ext(kEnd);
    case 5: return Ext(kPgUp);
    case 6: return Ext(kPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Ext(static_cast<unsigned char>(kF1 + n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Ext(static_cast<unsigned char>(kF6 + n - 17));
    default: return {};
  }
}

// The PC's code for Alt with the key that types c: the scan code for a
// letter, 120 to 131 for the keys of the digit row (1 to 0, - and =, with
// or without Shift); 0 for a character whose key has no Alt code.
unsigned char AltCode(char c) {
  static constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr unsigned char kRowStarts[] = {16, 30, 44};
  static constexpr std::string_view kDigitRow = "1234567890-=", kShiftedDigitRow = "!@#$%^&*()_+";
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (int r = 0; r < 3; ++r) {
    const std::size_t at = kLetterRows[r].find(lower);
    if (at != std::string_view::npos) return static_cast<unsigned char>(kRowStarts[r] + at);
  }
  std::size_t at = kDigitRow.find(c);
  if (at == std::string_view::npos) at = kShiftedDigitRow.find(c);
  if (at != std::string_view::npos) return static_cast<unsigned char>(120 + at);
  return 0;
}

bool IsPrintable(char c) { return c > 0x20 && c < 0x7f; }

// SS3 forms: ESC O A..D, H, F (cursor keys in application mode), P..S
// (F1-F4), M (keypad Enter).
std::string Ss3Key(char final) {
  if (final == 'M') return "\r";
  return LetterKey(final);
}

}  // namespace

void KeyDecoder::AddSequence(std::string bytes, std::string key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  known_.emplace_back(std::move(bytes), std::move(key));
}

KeyDecoder::Step KeyDecoder::ParseKnownSequence(std::string_view s) const {
  Step best{Kind::kSwallow, 0, {}};
  bool prefixOfLonger = false;
  for (const auto& [bytes, key] : known_) {
    if (s.substr(0, bytes.size()) == bytes) {
      if (bytes.size() > best.length) best = Step{Kind::kKey, bytes.size(), key};
    } else if (s.size() < bytes.size() && std::string_view(bytes).substr(0, s.size()) == s) {
      prefixOfLonger = true;
    }
  }
  if (prefixOfLonger && best.length == 0) return Step{Kind::kIncomplete};
  return best;
}

namespace {

// Length of a control string (DCS, APC, OSC, PM, SOS) ended by ST (ESC \)
// or, for OSC, BEL; 0 when the end has not arrived yet. An ESC that does
// not begin ST ends the string before it.
std::size_t ControlStringLength(std::string_view s) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\a') return i + 1;
    if (s[i] == kEsc) {
      if (i + 1 == s.size()) return 0;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
  }
  return 0;
}

}  // namespace

KeyDecoder::Step KeyDecoder::ParseCsiOrSs3(std::string_view s) const {
  const char intro = s[1];
  if (intro == '[' && s.size() >= 3 && s[2] == '[') {  // linux console F1-F5: ESC [ [ A..E
    if (s.size() < 4) return Step{Kind::kIncomplete};
    if (s[3] >= 'A' && s[3] <= 'E') return Step{Kind::kKey, 4, Ext(static_cast<unsigned char>(kF1 + s[3] - 'A'))};
    return Step{Kind::kSwallow, 4};
  }
  std::size_t i = 2;
  while (i < s.size() && IsParameterByte(s[i])) ++i;
  const std::size_t paramsEnd = i;
  while (i < s.size() && IsIntermediateByte(s[i])) ++i;
  if (i >= kLongestSequence) {
    if (i < s.size()) return Step{Kind::kSwallow, IsFinalByte(s[i]) ? i + 1 : i};
    return Step{Kind::kSkipRest, i, {}, i > paramsEnd ? Skipping::kIntermediates : Skipping::kParameters};
  }
  const std::string_view params = s.substr(2, paramsEnd - 2);
  const bool digitsOnly =
      !params.empty() && std::all_of(params.begin(), params.end(), [](char p) { return p >= '0' && p <= '9'; });
  // rxvt's Shift forms end in '$' after a plain number (ESC [ 3 $).
  if (intro == '[' && digitsOnly && paramsEnd < s.size() && s[paramsEnd] == '$') {
    std::string key = TildeKey(FirstNumber(params, 0));
    if (key.empty()) return Step{Kind::kSwallow, paramsEnd + 1};
    return Step{Kind::kKey, paramsEnd + 1, key};
  }
  if (i == s.size()) return Step{Kind::kIncomplete};
  if (!IsFinalByte(s[i])) return Step{Kind::kSwallow, i};  // malformed: drop what came so far
  const char final = s[i];
  const std::size_t length = i + 1;
  // Replies carry a private marker (< = > ?) or intermediates; keys never do.
  const bool privateMarker = !params.empty() && params[0] > ';';
  const bool intermediates = i > 2 + params.size();
  if (privateMarker || intermediates) return Step{Kind::kSwallow, length};
  std::string key;
  if (intro == 'O') {
    key = Ss3Key(final);
  } else if (final == '~' || final == '^' || final == '@') {
    key = TildeKey(FirstNumber(params, 0));
  } else {
    key = LetterKey(final);
  }
  if (key.empty()) return Step{Kind::kSwallow, length};
  return Step{Kind::kKey, length, key};
}

KeyDecoder::Step KeyDecoder::ParseEscape(std::string_view s) const {
  if (!known_.empty()) {
    Step known = ParseKnownSequence(s);
    if (known.kind != Kind::kSwallow) return known;
  }
  if (s.size() == 1) return Step{Kind::kIncomplete};
  const char intro = s[1];
  if (intro == '[' || intro == 'O') return ParseCsiOrSs3(s);
  if (intro == 'P' || intro == '_' || intro == ']' || intro == '^' || intro == 'X') {
    const std::size_t length = ControlStringLength(s);
    if (length == 0) return Step{Kind::kIncompleteString};
    return Step{Kind::kSwallow, length};
  }
  if (IsPrintable(intro)) return AltStep(intro);
  return Step{Kind::kKey, 1, "\x1b"};  // Esc, then whatever follows on its own
}

// Esc and a printable byte at once: Alt with that key, or nothing when the
// key has no Alt code.
KeyDecoder::Step KeyDecoder::AltStep(char c) {
  const unsigned char code = AltCode(c);
  if (code == 0) return Step{Kind::kSwallow, 2};
  return Step{Kind::kKey, 2, Ext(code)};
}

KeyDecoder::Step KeyDecoder::ParseUtf8(std::string_view s) const {
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t need = 0;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    cp = c & 0x07;
  } else {
    return Step{Kind::kSwallow, 1};
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= s.size()) return Step{Kind::kIncomplete};
    const auto b = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(b)) return Step{Kind::kSwallow, i};
    if (i == 1) {
      const bool overlong = (c == 0xE0 && b < 0xA0) || (c == 0xF0 && b < 0x90);
      const bool outOfRange = (c == 0xED && b > 0x9F) || (c == 0xF4 && b > 0x8F);
      if (overlong || outOfRange) return Step{Kind::kSwallow, 1};
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  const int byte = UnicodeToCp437(cp);
  if (byte < 0) return Step{Kind::kRefused, need};
  return Step{Kind::kKey, need, std::string(1, static_cast<char>(byte))};
}

KeyDecoder::Step KeyDecoder::Parse(std::string_view s) const {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == static_cast<unsigned char>(kEsc)) return ParseEscape(s);
  if (c == '\r' || c == '\n') return Step{Kind::kKey, 1, "\r"};
  if (c == 0x7f || c == 0x08) return Step{Kind::kKey, 1, "\b"};
  if (c == 0) return Step{Kind::kSwallow, 1};
  if (c < 0x80) return Step{Kind::kKey, 1, std::string(1, static_cast<char>(c))};
  return ParseUtf8(s);
}

// The bytes of a long sequence's rest that s begins with; the skip ends at
// its final byte (taken) or at a byte that cannot be in it (left).
std::size_t KeyDecoder::SkipRest(std::string_view s) {
  std::size_t i = 0;
  if (skipping_ == Skipping::kParameters)
    while (i < s.size() && IsParameterByte(s[i])) ++i;
  while (i < s.size() && IsIntermediateByte(s[i])) {
    skipping_ = Skipping::kIntermediates;
    ++i;
  }
  if (i == s.size()) return i;
  skipping_ = Skipping::kNo;
  return IsFinalByte(s[i]) ? i + 1 : i;
}

void KeyDecoder::Drain(DecodedKeys& out) {
  std::size_t at = 0;
  pendingIsString_ = false;
  if (skipping_ != Skipping::kNo) at = SkipRest(pending_);
  while (at < pending_.size()) {
    const Step step = Parse(std::string_view(pending_).substr(at));
    if (step.kind == Kind::kIncomplete || step.kind == Kind::kIncompleteString) {
      pendingIsString_ = step.kind == Kind::kIncompleteString;
      break;
    }
    if (step.kind == Kind::kKey) out.keys.push_back(step.key);
    if (step.kind == Kind::kRefused) ++out.refused;
    if (step.kind == Kind::kSkipRest) skipping_ = step.rest;
    at += std::max<std::size_t>(step.length, 1);
  }
  pending_.erase(0, at);
}

void KeyDecoder::Feed(std::string_view bytes, long long nowMs, DecodedKeys& out) {
  if (bytes.empty()) return;
  Flush(nowMs, out);
  pending_ += bytes;
  lastByteMs_ = nowMs;
  Drain(out);
}

long long KeyDecoder::DeadlineMs() const {
  if (pending_.empty() && skipping_ == Skipping::kNo) return -1;
  return lastByteMs_ + (pendingIsString_ ? kStringTimeoutMs : kEscTimeoutMs);
}

void KeyDecoder::Flush(long long nowMs, DecodedKeys& out) {
  if (DeadlineMs() < 0 || nowMs < DeadlineMs()) return;
  skipping_ = Skipping::kNo;  // what comes after the timeout is typed anew
  if (pending_ == "\x1b") out.keys.emplace_back("\x1b");
  // Alt with a letter that also begins a sequence (O, P, X), nothing after.
  if (pending_.size() == 2 && pending_[0] == kEsc && IsPrintable(pending_[1])) {
    const Step alt = AltStep(pending_[1]);
    if (alt.kind == Kind::kKey) out.keys.push_back(alt.key);
  }
  pending_.clear();
  pendingIsString_ = false;
}

}  // namespace pc::term
