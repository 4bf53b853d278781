// SPDX-License-Identifier: GPL-3.0-or-later
// TCP connections between stations of a lab. The DOS machine had no network,
// so these error numbers are the platform's own, past the DOS ones
// (kNoError, from files.h, when all went well).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pc {

inline constexpr int kNetTimedOut = 200;     // nothing came within the time allowed
inline constexpr int kNetClosed = 201;       // the other side closed the connection
inline constexpr int kNetRefused = 202;      // nobody listens at that address and port
inline constexpr int kNetUnreachable = 203;  // no route to the host, or the host is not known
inline constexpr int kNetAddressInUse = 204;
inline constexpr int kNetBadAddress = 205;  // not a HOST:PORT the platform can read
inline constexpr int kNetFailed = 206;      // any other failure of the host's network calls

// An address as the command line gives it: "HOST:PORT", "[IPv6]:PORT",
// ":PORT" or "PORT" (every address of the host). False for anything else
// or a port outside 0..65535.
struct NetAddress {
  std::string host;  // empty for every address
  std::uint16_t port = 0;
};
std::optional<NetAddress> ParseNetAddress(std::string_view text);

// A listening socket or a connection; closed when it goes.
class Socket {
 public:
  Socket() = default;
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Listens on the address (port 0: one the host picks; LocalPort tells it).
  int Listen(const NetAddress& address);
  std::uint16_t LocalPort() const;
  // Takes the next connection, waiting at most `waitMilliseconds`
  // (kNetTimedOut when none came); `peer` is the other side's address.
  int Accept(int waitMilliseconds, Socket& connection, std::string& peer);
  // Connects, giving up after `waitMilliseconds`.
  int Connect(const NetAddress& address, int waitMilliseconds);
  // Sends all the bytes.
  int Send(std::string_view bytes);
  // Appends what has arrived (at most `limit` bytes) to `bytes`, waiting at
  // most `waitMilliseconds` for the first byte; kNetClosed at the end.
  int Receive(std::size_t limit, int waitMilliseconds, std::string& bytes);
  // Ends the sending direction; the other side reads the end of the stream.
  void ShutdownSending();

 private:
  int fd_ = -1;
};

// The text of a network error number.
std::string NetErrorText(int error);

}  // namespace pc
