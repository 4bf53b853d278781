// SPDX-License-Identifier: GPL-3.0-or-later
// TCP connections over Windows sockets (Winsock 2). A SOCKET is kept in the
// int the POSIX side uses for its descriptor: Windows documents handles as
// fitting in 32 bits.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "platform/internal/host_shared.h"
#include "platform/net.h"

namespace pc {

namespace {

// Winsock is set up once for the process, on the first socket.
void UseWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET Handle(int fd) { return static_cast<SOCKET>(static_cast<unsigned int>(fd)); }
int Descriptor(SOCKET s) { return static_cast<int>(static_cast<unsigned int>(s)); }

int ErrorOfWsa(int err) {
  switch (err) {
    case WSAECONNREFUSED: return kNetRefused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return kNetUnreachable;
    case WSAEADDRINUSE: return kNetAddressInUse;
    case WSAETIMEDOUT: return kNetTimedOut;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN: return kNetClosed;
    default: return kNetFailed;
  }
}

// Waits until the socket can be read (or written); kNetTimedOut when the
// time passed first.
int WaitFor(SOCKET s, short events, int waitMilliseconds) {
  WSAPOLLFD p{s, events, 0};
  const int ready = WSAPoll(&p, 1, waitMilliseconds);
  if (ready > 0) return kNoError;
  if (ready == 0) return kNetTimedOut;
  return ErrorOfWsa(WSAGetLastError());
}

void SetNoDelay(SOCKET s) {
  const BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
}

}  // namespace

void Socket::Close() {
  if (fd_ >= 0) closesocket(Handle(fd_));
  fd_ = -1;
}

int Socket::Listen(const NetAddress& address) {
  Close();
  UseWinsock();
  internal::AddressList list;
  if (int err = internal::Resolve(address, true, list)) return err;
  int err = kNetFailed;
  // With every address wanted, the IPv6 one (which takes IPv4 too) first.
  for (int pass = 0; pass < 2 && fd_ < 0; ++pass) {
    for (addrinfo* a = list.first; a != nullptr && fd_ < 0; a = a->ai_next) {
      if ((a->ai_family == AF_INET6) != (pass == 0)) continue;
      const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s == INVALID_SOCKET) continue;
      const DWORD zero = 0;
      const BOOL exclusive = TRUE;
      // Windows lets SO_REUSEADDR take a port another program listens on;
      // SO_EXCLUSIVEADDRUSE is the safe form.
      setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
      if (a->ai_family == AF_INET6) {
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&zero), sizeof zero);
      }
      if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 && listen(s, 4) == 0) {
        fd_ = Descriptor(s);
        return kNoError;
      }
      err = ErrorOfWsa(WSAGetLastError());
      closesocket(s);
    }
  }
  return err;
}

std::uint16_t Socket::LocalPort() const {
  sockaddr_storage local{};
  int size = sizeof local;
  if (getsockname(Handle(fd_), reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
}

int Socket::Accept(int waitMilliseconds, Socket& connection, std::string& peer) {
  if (int err = WaitFor(Handle(fd_), POLLRDNORM, waitMilliseconds)) return err;
  sockaddr_storage from{};
  int size = sizeof from;
  const SOCKET s = accept(Handle(fd_), reinterpret_cast<sockaddr*>(&from), &size);
  if (s == INVALID_SOCKET) {
    const int err = WSAGetLastError();
    return err == WSAEWOULDBLOCK || err == WSAEINTR ? kNetTimedOut : ErrorOfWsa(err);
  }
  SetNoDelay(s);
  connection.Close();
  connection.fd_ = Descriptor(s);
  peer = internal::PeerText(from);
  return kNoError;
}

int Socket::Connect(const NetAddress& address, int waitMilliseconds) {
  Close();
  UseWinsock();
  internal::AddressList list;
  if (int err = internal::Resolve(address, false, list)) return err;
  int err = kNetUnreachable;
  for (addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
    const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    SetBlocking(s, false);
    int result = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 ? kNoError : -1;
    if (result != kNoError && WSAGetLastError() == WSAEWOULDBLOCK) {
      result = WaitFor(s, POLLWRNORM, waitMilliseconds);
      if (result == kNoError) {
        int soError = 0;
        int size = sizeof soError;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &size);
        result = soError == 0 ? kNoError : ErrorOfWsa(soError);
      }
    } else if (result != kNoError) {
      result = ErrorOfWsa(WSAGetLastError());
    }
    if (result == kNoError) {
      SetBlocking(s, true);
      SetNoDelay(s);
      fd_ = Descriptor(s);
      return kNoError;
    }
    err = result;
    closesocket(s);
  }
  return err;
}

int Socket::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = send(Handle(fd_), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent == SOCKET_ERROR) return ErrorOfWsa(WSAGetLastError());
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return kNoError;
}

int Socket::Receive(std::size_t limit, int waitMilliseconds, std::string& bytes) {
  if (int err = WaitFor(Handle(fd_), POLLRDNORM, waitMilliseconds)) return err;
  std::string chunk(limit, '\0');
  const int got = recv(Handle(fd_), chunk.data(), static_cast<int>(chunk.size()), 0);
  if (got > 0) {
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    return kNoError;
  }
  if (got == 0) return kNetClosed;
  return ErrorOfWsa(WSAGetLastError());
}

void Socket::ShutdownSending() {
  if (fd_ >= 0) shutdown(Handle(fd_), SD_SEND);
}

}  // namespace pc
