// SPDX-License-Identifier: GPL-3.0-or-later
// Journalled sessions for headless tests: the recorded-session setting,
// real psychokinesis sessions run by script, the journal's entries as JSON,
// and SHA-256 worked out by the system's own sha256sum.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "psychokinesis/psychokinesis.h"
#include "session/session_fixture.h"

namespace jfix {

// sha256sum's digest of a file.
inline std::string Sha256Sum(const std::string& path) {
  const std::string command = "sha256sum '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(digest, got);
}

class Journalled : public fixture::Session {
 protected:
  std::string JournalPath() const { return settings.dataPath + "VTJOURNL.LOG"; }
  std::string JournalText() const { return testenv::ReadFile(JournalPath()); }

  std::vector<std::string> JournalLines() const {
    std::vector<std::string> lines;
    const std::string text = JournalText();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // The entries of sessions, without the announcements of station keys.
  std::vector<nlohmann::json> Entries() const {
    std::vector<nlohmann::json> entries;
    for (const std::string& line : JournalLines()) {
      nlohmann::json entry = nlohmann::json::parse(line);
      if (entry["entry"] != "key") entries.push_back(std::move(entry));
    }
    return entries;
  }

  // A psychokinesis session: `done` trials, then Esc (or the summary when
  // all planned trials are done), notes "ok".
  void RunKinesis(int planned, int done, const rnd::RunSource& choice = {}) {
    session.trialCount = static_cast<std::int16_t>(planned);
    h.keys.Key("\r");
    for (int t = 1; t <= done; ++t) h.keys.Wait(3000).Key(t == done && done < planned ? "\x1b" : " ");
    h.keys.Type("ok").Key("\r");
    psychokinesis::PsychokinesisTest(settings, session, true, choice);
    ASSERT_TRUE(h.keys.ScriptDone());
  }

  // The SHA-256 that sha256sum gives for a text.
  std::string Sha256Of(const std::string& text) const {
    const std::string path = dir / "hash-input";
    testenv::WriteFile(path, text);
    return Sha256Sum(path);
  }
};

}  // namespace jfix
