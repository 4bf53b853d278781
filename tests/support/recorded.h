// SPDX-License-Identifier: GPL-3.0-or-later
// A session recorded for a test, as the tests record theirs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "session/session.h"

namespace testenv {

// The session's files; null, with the failure the test's, when it could
// not be recorded.
inline std::unique_ptr<session::SessionFiles> Recorded(const datafiles::Settings& settings,
                                                       const session::Session& session, datafiles::TestKind kind,
                                                       std::string_view sourceName = "classic") {
  pc::Result<std::unique_ptr<session::SessionFiles>> files =
      session::RecordSession(settings, session, kind, sourceName);
  EXPECT_EQ(files.error(), pc::kNoError);
  return files ? std::move(*files) : nullptr;
}

}  // namespace testenv
