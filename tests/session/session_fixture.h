// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded-session setting for headless tests: a program directory with
// SESSION.TBL, a separate data directory, the settings, the session as the
// subject selection leaves it, and a clock standing at a chosen time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datafiles/datafiles.h"
#include "mainscreen/mainscreen.h"
#include "session/reference.h"
#include "session/session.h"
#include "support/file_size_limit.h"
#include "support/testenv.h"

namespace fixture {

inline constexpr pc::LocalTime kNoon{1990, 5, 3, 12, 0, 0, 0};

inline const std::string kSubjectName = "JANE Q. TESTPERSON-LONGERNAME      ";  // 35
inline const std::string kNotes = "calm, rested" + std::string(53, ' ');        // 65

// A full disk, as the process sees it (support/file_size_limit.h).
using testenv::LimitFileSize;

inline std::string CounterFile(std::int16_t lastSession) {
  std::string bytes(256, '\0');
  PutInt16(bytes, 0, lastSession);
  return bytes;
}

class Session : public ::testing::Test {
 protected:
  testenv::TempDir dir;
  pc::Headless h = testenv::StartSession(kNoon);
  ref::Seeder seeder;
  std::string data = dir / "DATA";
  Settings settings{dir.path() + "/", data + "/", 5, true, testenv::kColours};
  ::Session session{kSubjectName, "007", 1990123, "12:00", 3, kNotes, 0, {}};

  void SetUp() override {
    std::filesystem::create_directory(data);
    testenv::WriteFile(settings.programPath + "SESSION.TBL", CounterFile(41));
  }

  std::string DataFile(const std::string& name) const { return testenv::ReadFile(settings.dataPath + name); }
  std::int16_t LastSession() const { return GetInt16(testenv::ReadFile(settings.programPath + "SESSION.TBL"), 0); }

  // The record a session of this setting leaves, as built from its parts.
  std::string ExpectedRecord(const std::string& fileName, const std::string& digits, std::int16_t correct,
                             const std::string& closingNotes) const {
    std::string r = fileName + "JANE Q. TESTPERSON-LONGER" + digits + "05-03-1990" + "12:00";
    r += std::string{static_cast<char>(session.trialCount & 0xFF), static_cast<char>(session.trialCount >> 8)};
    r += "calm, rested" + std::string(58, ' ');
    r += std::string{static_cast<char>(correct & 0xFF), static_cast<char>(correct >> 8)};
    r += closingNotes.empty() ? std::string(70, '\0') : closingNotes + std::string(70 - closingNotes.size(), ' ');
    return r;
  }
};

}  // namespace fixture
