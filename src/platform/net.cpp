// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses, error texts and the moves of a socket: the network as it is
// on every host.
#include "platform/net.h"

#include <charconv>
#include <utility>

namespace pc {

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

std::optional<NetAddress> ParseNetAddress(std::string_view text) {
  NetAddress parsed;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    parsed.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    parsed.host = std::string(text.substr(0, colon));
    if (parsed.host.find(':') != std::string::npos) return std::nullopt;
    port = text.substr(colon + 1);
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
  parsed.port = static_cast<std::uint16_t>(value);
  return parsed;
}

std::string NetErrorText(int error) {
  switch (error) {
    case kNetTimedOut: return "no answer in time";
    case kNetClosed: return "the connection was closed";
    case kNetRefused: return "nobody listens there";
    case kNetUnreachable: return "the host cannot be reached";
    case kNetAddressInUse: return "the address is in use";
    case kNetBadAddress: return "not an address";
    default: return "the network failed";
  }
}

}  // namespace pc
