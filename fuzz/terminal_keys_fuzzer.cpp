// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's key decoder (whatever a user types or pastes, and the
// terminal's replies): every key it gives is a PC key text; the same bytes
// give the same keys however the reads cut them, when they come at once;
// once the timeouts have passed nothing is left pending.
#include "fuzzsupport.h"
#include "platform/internal/backends/terminal_keys.h"
#include "platform/keyboard.h"

namespace {

using pc::term::DecodedKeys;
using pc::term::KeyDecoder;

constexpr long long kLater = 10 * KeyDecoder::kStringTimeoutMs;

// A character of the PC (not NUL), or NUL and a scan code.
bool IsPcKeyText(const std::string& key) {
  if (key.size() == 1) return key[0] != '\0';
  return key.size() == 2 && pc::IsExtendedKey(key) && key[1] != '\0';
}

DecodedKeys Decode(std::string_view first, std::string_view second) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1bOP", pc::ExtendedKey(pc::kF1));  // as a terminfo entry gives it
  DecodedKeys out;
  decoder.Feed(first, 0, out);
  decoder.Feed(second, 0, out);
  decoder.Flush(kLater, out);
  fuzz::Require(decoder.DeadlineMs() == -1, "nothing pending once the timeouts have passed");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::Bytes(data + 1, size - 1);
  const std::size_t cut = data[0] % (bytes.size() + 1);
  const DecodedKeys whole = Decode(bytes, {});
  for (const std::string& key : whole.keys) fuzz::Require(IsPcKeyText(key), "every key a PC key text");
  const DecodedKeys split = Decode(bytes.substr(0, cut), bytes.substr(cut));
  fuzz::Require(split.keys == whole.keys, "the same keys however the reads cut the bytes");
  fuzz::Require(split.refused == whole.refused, "the same characters refused however the reads cut the bytes");
  return 0;
}
