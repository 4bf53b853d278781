// SPDX-License-Identifier: GPL-3.0-or-later
// A full disk, as the process sees it: files may not grow past the given
// number of bytes (a negative limit lifts it). Writes beyond it fail with
// "file too large", which the file layer reports as a full disk. POSIX
// has the limit (RLIMIT_FSIZE); Windows has no limit of a process's file
// sizes, so there kFileSizeLimits is false and a test that needs one is
// skipped (GTEST_SKIP before it sets a limit).
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)

namespace testenv {

inline constexpr bool kFileSizeLimits = false;

inline void LimitFileSize(long long bytes) {
  if (bytes >= 0) ADD_FAILURE() << "Windows has no file size limit; the test should have been skipped";
}

}  // namespace testenv

#else

#include <sys/resource.h>

#include <csignal>

namespace testenv {

inline constexpr bool kFileSizeLimits = true;

inline void LimitFileSize(long long bytes) {
  std::signal(SIGXFSZ, bytes < 0 ? SIG_DFL : SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes < 0 ? limit.rlim_max : static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace testenv

#endif

// Skips the test where the host cannot limit file sizes.
#define SKIP_WITHOUT_FILE_SIZE_LIMITS() \
  if (!testenv::kFileSizeLimits) GTEST_SKIP() << "this host cannot limit a process's file sizes"
