// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's error numbers, as its file and run-time error reports give them.
#pragma once

namespace pc {

// The error numbers of the system's file and run-time error reports.
enum ErrorNumber : int {
  kNoError = 0,
  kOverflow = 6,       // a number too large for its variable
  kTypeMismatch = 13,  // a number that cannot be read
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIOError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

}  // namespace pc
