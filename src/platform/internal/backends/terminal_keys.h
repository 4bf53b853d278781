// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes typed into a terminal turned into the PC's key texts.
//
// The decoder is a pure function of the bytes and of the times they arrived
// at: it keeps an incomplete sequence until more bytes come or its timeout
// passes, so a sequence split across reads is still one key and a lone Esc
// is an Esc once nothing followed it for kEscTimeoutMs.
//
// Decisions:
// - Modified cursor and function keys (Ctrl/Shift/Alt, ESC[1;5A and the
//   like) give the unmodified key: the program knows no modified keys and a
//   user holding Shift by accident still moves the selection.
// - Esc followed at once by a printable byte is what terminals send for Alt
//   with a key, and gives the PC's Alt key: the scan code for a letter, 120
//   to 131 for the digit row. No screen gives these a meaning, so an
//   accidental Alt does nothing (Esc and a letter would leave a form). A
//   printable byte whose key has no Alt code is dropped with its Esc. Esc
//   and a byte that come apart (after the Esc timeout) are two keys.
// - Shift-Tab gives the PC's extended code 15, as the PC's BIOS does.
// - Unknown or malformed sequences, terminal replies (CSI, DCS, APC, OSC
//   strings) and NUL are swallowed whole; incomplete sequences other than a
//   lone Esc are dropped when their timeout passes. A control sequence
//   longer than any key or reply is swallowed to its end without keeping
//   its bytes, whichever reads it comes in.
// - Typed UTF-8 becomes the CP437 byte of the character; a character CP437
//   lacks is refused (counted, so the caller can sound a tone); bytes that
//   are not valid UTF-8 are dropped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc::term {

struct DecodedKeys {
  std::vector<std::string> keys;
  int refused = 0;  // typed characters without a CP437 form
};

class KeyDecoder {
 public:
  static constexpr long long kEscTimeoutMs = 30;
  // Terminal replies (DCS, APC, OSC strings) may be long and slow.
  static constexpr long long kStringTimeoutMs = 500;

  // Adds a sequence the terminal is known to send (from its terminfo
  // entry); it takes precedence over the built-in decoding.
  void AddSequence(std::string bytes, std::string key);

  void Feed(std::string_view bytes, long long nowMs, DecodedKeys& out);
  // Resolves an incomplete sequence whose timeout has passed.
  void Flush(long long nowMs, DecodedKeys& out);
  // When Flush has work to do; -1 when nothing is pending.
  long long DeadlineMs() const;

 private:
  // kSkipRest: what came is swallowed, and so is the rest of the sequence
  // as it arrives (its parameters, or its intermediates when they began).
  enum class Kind { kKey, kSwallow, kIncomplete, kIncompleteString, kRefused, kSkipRest };
  enum class Skipping { kNo, kParameters, kIntermediates };
  struct Step {
    Kind kind;
    std::size_t length = 0;
    std::string key = {};
    Skipping rest = Skipping::kNo;  // for kSkipRest
  };

  Step Parse(std::string_view s) const;
  Step ParseEscape(std::string_view s) const;
  Step ParseCsiOrSs3(std::string_view s) const;
  Step ParseUtf8(std::string_view s) const;
  Step ParseKnownSequence(std::string_view s) const;
  static Step AltStep(char c);
  void Drain(DecodedKeys& out);
  std::size_t SkipRest(std::string_view s);

  std::string pending_;
  bool pendingIsString_ = false;
  Skipping skipping_ = Skipping::kNo;
  long long lastByteMs_ = 0;
  std::vector<std::pair<std::string, std::string>> known_;
};

}  // namespace pc::term
