// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module READY (the summary)
// The result summary of a set or session: the score, the verdict against
// the test's chance level and the closing notes in the session's record.
#pragma once

#include <cstdint>
#include <string_view>

#include "datafiles/datafiles.h"
#include "session/session.h"

namespace summary {

// The chance levels the verdict is judged against, in percent.
inline constexpr float kCardChance = 20.0f;  // one of five symbols
inline constexpr float kCoinChance = 50.0f;  // HIGH or LOW

// The summary of a set or session, judged against the test's chance level;
// the notes go into the session's own record.
inline constexpr const char* kSummaryHelpTopic = "SUMMARY";
void ShowSummary(const datafiles::Settings& settings, const session::Session& session, std::int16_t correct,
                 std::int16_t attempts, float chanceLevel, std::int32_t record);
// Rewrites record k's correct calls and closing notes in place.
[[nodiscard]] pc::ErrorNumber CompleteRecord(std::string_view dataPath, std::int32_t record, std::int16_t correct,
                                             std::string_view closingNotes);
// The verdict line of the summary for a percentage and a chance level.
const char* Verdict(float percentage, float chanceLevel, std::int16_t trialCount);

}  // namespace summary
