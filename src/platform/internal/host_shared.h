// SPDX-License-Identifier: GPL-3.0-or-later
// What the POSIX and the Windows host layers share (host_shared.cpp): the
// output file over a descriptor, the walk that finds a path's parts
// whatever their case, and the network's address lists and peer texts.
// Each host gives the few calls the shared code stands on
// (files.cpp, host_posix.cpp and net_posix.cpp; their _windows twins).
#pragma once

#include <cstddef>
#include <ext/stdio_filebuf.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/net.h"

struct addrinfo;
struct sockaddr_storage;

namespace pc::internal {

// --- the host's part ---

// Writes some of the n bytes to the C runtime's descriptor fd: how many,
// or a negative number when the write failed (a call the host interrupts
// is made again).
long WriteToDescriptor(int fd, const char* bytes, std::size_t n);
// Closes the descriptor; false when that failed.
bool CloseDescriptor(int fd);
// True when an entry of that path exists (a link counts as itself).
bool EntryExists(const std::string& path);
// The entry of dir whose name equals name ignoring case, or name itself.
std::string EntryMatchingCase(const std::string& dir, const std::string& name);
// How much of a path's start is its root and kept as it is: "/" on
// POSIX; "//" of a network path on Windows, too.
std::size_t PathRootLength(std::string_view path);

// --- the shared part ---

// A report's output file, written through the C runtime's descriptor fd
// (opened by the host's OutputFile::Create, which checked it is a plain
// file).
class DescriptorOutputFile final : public host::OutputFile {
 public:
  explicit DescriptorOutputFile(int fd) : fd_(fd) {}
  DescriptorOutputFile(const DescriptorOutputFile&) = delete;
  DescriptorOutputFile& operator=(const DescriptorOutputFile&) = delete;
  ~DescriptorOutputFile() override { static_cast<void>(Close()); }

  std::ostream& Stream() override;
  [[nodiscard]] bool Write(const void* data, std::size_t n) override;
  [[nodiscard]] bool Close() override;

 private:
  int fd_;
  bool ok_ = true;
  std::optional<__gnu_cxx::stdio_filebuf<char>> buffer_;
  std::optional<std::ostream> stream_;
};

// The addresses a NetAddress names, for a TCP stream (passive: to listen
// on; an empty host is every address of the host then); freed when it goes.
struct AddressList {
  AddressList() = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
  ~AddressList();
  addrinfo* first = nullptr;
};
// kNoError, or kNetUnreachable when the name is not known.
int Resolve(const NetAddress& address, bool passive, AddressList& list);
// "127.0.0.1:5123" or "[::1]:5123".
std::string PeerText(const sockaddr_storage& peer);

}  // namespace pc::internal
