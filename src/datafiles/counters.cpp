// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <string>

#include "datafiles/datafiles.h"

namespace datafiles {

namespace {

constexpr int kLastSessionRecord = 1;
constexpr int kSubjectAddRecord = 2;
constexpr int kLastSessionNumber = 32000;
constexpr int kLastSubjectCode = 201;

std::string CounterFileName(std::string_view programPath) {
  return std::string(programPath) + std::string(kSessionFileName);
}

// A negative counter (a damaged file) counts as 0: it would give negative
// session numbers (file names such as CL-00006.299) and subject codes
// taken from its digits (999). One above the range already goes on to
// session 0, or refuses a new subject.
int UsableCounter(std::int16_t stored) { return std::max<int>(stored, 0); }

// The counter's record with the new value in its first two bytes; the
// rest of the record is kept as it was (zeros where the file was short).
pc::ErrorNumber StoreCounter(RecordFile& file, int k, std::string& record, int value) {
  PutInt16(record, 0, static_cast<std::int16_t>(value));
  return file.Write(k, record);
}

std::string CodeForCount(int count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  std::string padded = "00" + digits;
  return padded.substr(padded.size() - 3);
}

// The counter file for one update under its lock: a second station that
// shares the program directory waits for the update to finish.
pc::ErrorNumber OpenLockedCounters(std::string_view programPath, pc::FileLock& lock, RecordFile& file) {
  const std::string name = CounterFileName(programPath);
  if (const pc::ErrorNumber err = lock.Take(name, 0, 0, kLockWaitMilliseconds)) return err;
  return file.Open(name, kSessionRecordLength);
}

bool CodeInUse(const std::vector<std::string>& codesInUse, const std::string& code) {
  return std::find(codesInUse.begin(), codesInUse.end(), code) != codesInUse.end();
}

}  // namespace

pc::Result<std::int16_t> NextSessionNumber(std::string_view programPath) {
  pc::FileLock lock;
  RecordFile file;
  if (const pc::ErrorNumber err = OpenLockedCounters(programPath, lock, file)) return err;
  pc::Result<std::string> record = file.Read(kLastSessionRecord);
  if (!record) return record.error();
  int next = UsableCounter(GetInt16(*record, 0)) + 1;
  if (next > kLastSessionNumber) next = 0;
  if (const pc::ErrorNumber err = StoreCounter(file, kLastSessionRecord, *record, next)) return err;
  return static_cast<std::int16_t>(next);
}

pc::Result<std::optional<std::string>> NextSubjectCode(std::string_view programPath,
                                                       const std::vector<std::string>& codesInUse) {
  pc::FileLock lock;
  RecordFile file;
  if (const pc::ErrorNumber err = OpenLockedCounters(programPath, lock, file)) return err;
  pc::Result<std::string> record = file.Read(kSubjectAddRecord);
  if (!record) return record.error();
  int next = UsableCounter(GetInt16(*record, 0)) + 1;
  while (next <= kLastSubjectCode && CodeInUse(codesInUse, CodeForCount(next))) ++next;
  if (next > kLastSubjectCode) return std::optional<std::string>();
  if (const pc::ErrorNumber err = StoreCounter(file, kSubjectAddRecord, *record, next)) return err;
  return std::optional<std::string>(CodeForCount(next));
}

pc::ErrorNumber InitialiseCounters(std::string_view programPath) {
  pc::FileLock lock;
  RecordFile file;
  if (const pc::ErrorNumber err = OpenLockedCounters(programPath, lock, file)) return err;
  const std::string zeros(kSessionRecordLength, '\0');
  if (const pc::ErrorNumber err = file.Write(kLastSessionRecord, zeros)) return err;
  return file.Write(kSubjectAddRecord, zeros);
}

pc::Result<std::int16_t> ReadCounter(std::string_view programPath, int k) {
  if (k < 1) return pc::kBadRecordNumber;
  pc::File file;
  const pc::ErrorNumber err = file.Open(CounterFileName(programPath), pc::File::Mode::kRead);
  if (err == pc::kFileNotFound) return std::int16_t{0};
  if (err) return err;
  char bytes[2] = {};
  if (const pc::ErrorNumber readErr =
          file.ReadAt(static_cast<std::int64_t>(k - 1) * kSessionRecordLength, bytes, 2).error())
    return readErr;
  return GetInt16(std::string_view(bytes, 2), 0);
}

}  // namespace datafiles
