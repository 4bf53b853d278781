// SPDX-License-Identifier: GPL-3.0-or-later
// TCP connections over POSIX sockets.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/internal/host_shared.h"
#include "platform/net.h"

namespace pc {

namespace {

int ErrorOfErrno(int err) {
  switch (err) {
    case ECONNREFUSED: return kNetRefused;
    case ENETUNREACH:
    case EHOSTUNREACH: return kNetUnreachable;
    case EADDRINUSE: return kNetAddressInUse;
    case ETIMEDOUT: return kNetTimedOut;
    case ECONNRESET:
    case EPIPE: return kNetClosed;
    default: return kNetFailed;
  }
}

// Waits until the socket can be read (or written); kNetTimedOut when the
// time passed first.
int WaitFor(int fd, short events, int waitMilliseconds) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, waitMilliseconds);
    if (ready > 0) return kNoError;
    if (ready == 0) return kNetTimedOut;
    if (errno != EINTR) return ErrorOfErrno(errno);
  }
}

void SetNoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Socket::Listen(const NetAddress& address) {
  Close();
  internal::AddressList list;
  if (int err = internal::Resolve(address, true, list)) return err;
  int err = kNetFailed;
  // With every address wanted, the IPv6 one (which takes IPv4 too) first.
  for (int pass = 0; pass < 2 && fd_ < 0; ++pass) {
    for (addrinfo* a = list.first; a != nullptr && fd_ < 0; a = a->ai_next) {
      if ((a->ai_family == AF_INET6) != (pass == 0)) continue;
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      const int one = 1, zero = 0;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
      if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4) == 0) {
        fd_ = fd;
        return kNoError;
      }
      err = ErrorOfErrno(errno);
      ::close(fd);
    }
  }
  return err;
}

std::uint16_t Socket::LocalPort() const {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
}

int Socket::Accept(int waitMilliseconds, Socket& connection, std::string& peer) {
  if (int err = WaitFor(fd_, POLLIN, waitMilliseconds)) return err;
  sockaddr_storage from{};
  socklen_t size = sizeof from;
  const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC);
  if (fd < 0) return errno == EAGAIN || errno == EINTR ? kNetTimedOut : ErrorOfErrno(errno);
  SetNoDelay(fd);
  connection.Close();
  connection.fd_ = fd;
  peer = internal::PeerText(from);
  return kNoError;
}

int Socket::Connect(const NetAddress& address, int waitMilliseconds) {
  Close();
  internal::AddressList list;
  if (int err = internal::Resolve(address, false, list)) return err;
  int err = kNetUnreachable;
  for (addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int result = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? kNoError : -1;
    if (result != kNoError && errno == EINPROGRESS) {
      result = WaitFor(fd, POLLOUT, waitMilliseconds);
      if (result == kNoError) {
        int soError = 0;
        socklen_t size = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
        result = soError == 0 ? kNoError : ErrorOfErrno(soError);
      }
    } else if (result != kNoError) {
      result = ErrorOfErrno(errno);
    }
    if (result == kNoError) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      SetNoDelay(fd);
      fd_ = fd;
      return kNoError;
    }
    err = result;
    ::close(fd);
  }
  return err;
}

int Socket::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return ErrorOfErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return kNoError;
}

int Socket::Receive(std::size_t limit, int waitMilliseconds, std::string& bytes) {
  if (int err = WaitFor(fd_, POLLIN, waitMilliseconds)) return err;
  std::string chunk(limit, '\0');
  for (;;) {
    const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (got > 0) {
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
      return kNoError;
    }
    if (got == 0) return kNetClosed;
    if (errno != EINTR) return ErrorOfErrno(errno);
  }
}

void Socket::ShutdownSending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

}  // namespace pc
