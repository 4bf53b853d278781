// SPDX-License-Identifier: GPL-3.0-or-later
// The host-independent code of the host layers (host_shared.h).
#include "platform/internal/host_shared.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>

#include "platform/files.h"

namespace pc {

std::string HostPath(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  const std::size_t root = internal::PathRootLength(text);
  std::string result = text.substr(0, root);
  std::size_t start = root;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      std::string candidate = result + part;
      if (part != "." && part != ".." && !internal::EntryExists(candidate)) {
        std::string dir = result.empty() ? "." : result;
        candidate = result + internal::EntryMatchingCase(dir, part);
      }
      result = candidate;
    }
    if (slash == std::string::npos) break;
    if (!result.empty() && result.back() != '/') result += '/';
    start = slash + 1;
  }
  return result;
}

}  // namespace pc

namespace pc::internal {

std::ostream& DescriptorOutputFile::Stream() {
  if (!stream_) {
    buffer_.emplace(fd_, std::ios::out | std::ios::binary);
    stream_.emplace(&*buffer_);
  }
  return *stream_;
}

bool DescriptorOutputFile::Write(const void* data, std::size_t n) {
  const char* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const long done = WriteToDescriptor(fd_, bytes, n);
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool DescriptorOutputFile::Close() {
  if (fd_ < 0) return ok_;
  if (stream_) {
    stream_->flush();
    ok_ = static_cast<bool>(*stream_);
    stream_.reset();
    buffer_.reset();  // the buffer closes the file
  } else {
    ok_ = CloseDescriptor(fd_);
  }
  fd_ = -1;
  return ok_;
}

AddressList::~AddressList() {
  if (first != nullptr) freeaddrinfo(first);
}

int Resolve(const NetAddress& address, bool passive, AddressList& list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  const std::string port = std::to_string(address.port);
  const char* host = address.host.empty() ? nullptr : address.host.c_str();
  return getaddrinfo(host, port.c_str(), &hints, &list.first) == 0 ? kNoError : kNetUnreachable;
}

std::string PeerText(const sockaddr_storage& peer) {
  char host[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
  inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

}  // namespace pc::internal
