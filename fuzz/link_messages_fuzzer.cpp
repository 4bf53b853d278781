// SPDX-License-Identifier: GPL-3.0-or-later
// The link's reader of what another station sends: any bytes, cut into
// frames, opened as sealed frames of a paired link and read as messages.
// Frames stay within their bound, a sealed frame that was not made with the
// keys never opens, and every message read encodes back to its bytes.
#include <optional>

#include "fuzzsupport.h"
#include "link/link.h"

namespace {

const telelink::PairKeys& FixedKeys() {
  static const telelink::PairKeys keys = telelink::DeriveKeys(std::string(32, '\x11'), "0123456789ABCDEF",
                                                              std::string(32, '\x22'), std::string(32, '\x33'));
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  telelink::FrameReader reader;
  // In pieces of the sizes the first byte names, as a socket hands them over.
  const std::size_t piece = size == 0 ? 1 : data[0] % 17 + 1;
  telelink::Channel sender(true, FixedKeys());
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.Feed(bytes.substr(at, piece));
    std::string body;
    telelink::FrameReader::Result result;
    while ((result = reader.Next(body)) == telelink::FrameReader::Result::kFrame) {
      fuzz::Require(!body.empty() && body.size() <= telelink::kMaxFrameBody, "a frame outside its bound");
      fuzz::Require(!sender.Open(body).has_value(), "a frame not sealed with the keys opened");
      if (const std::optional<telelink::Message> m = telelink::Decode(body)) {
        fuzz::Require(telelink::Encode(*m) == body, "a message read does not encode back to its bytes");
      }
    }
    if (result == telelink::FrameReader::Result::kBad) break;
  }
  // Whatever was read, a frame sealed with the keys still opens.
  telelink::Channel subject(false, FixedKeys());
  telelink::Channel fresh(true, FixedKeys());
  fuzz::Require(fresh.Open(subject.Seal(bytes.substr(0, 64))).has_value(), "a sealed frame did not open");
  return 0;
}
