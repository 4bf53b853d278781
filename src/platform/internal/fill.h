// SPDX-License-Identifier: GPL-3.0-or-later
// Filling a buffer by calls of the host that may give fewer bytes than
// asked, or be interrupted by a signal before giving any (EINTR): both are
// made again for the rest.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace pc::host {

// read(at, count) gives how many bytes it put at `at`, or -1 with errno.
// Returns 0 once all n bytes are filled, else the errno of the call that
// failed.
template <typename Read>
int FillByReads(std::uint8_t* bytes, std::size_t n, Read read) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(bytes + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

}  // namespace pc::host
