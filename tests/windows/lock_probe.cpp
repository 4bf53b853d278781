// SPDX-License-Identifier: GPL-3.0-or-later
// Takes a station lock as the programs do (pc::FileLock) and says what
// came of it, for the runs that lock one directory from Windows and Linux.
//   lock_probe FILE OFFSET LENGTH WAIT_MS [HOLD_MS]
// prints the error number of the take (0: taken), then, when taken, holds
// the lock for HOLD_MS before it ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: lock_probe FILE OFFSET LENGTH WAIT_MS [HOLD_MS]\n");
    return 2;
  }
  pc::FileLock lock;
  const pc::ErrorNumber err = lock.Take(argv[1], std::atoll(argv[2]), std::atoll(argv[3]), std::atoi(argv[4]));
  std::printf("%d\n", static_cast<int>(err));
  std::fflush(stdout);
  if (err == pc::kNoError && argc > 5) ::Sleep(static_cast<DWORD>(std::atoi(argv[5])));
  return 0;
}
