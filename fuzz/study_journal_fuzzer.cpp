// SPDX-License-Identifier: GPL-3.0-or-later
// A study's state from any journal lines: the sessions are sorted into
// their roles and the counts agree with them, whatever the lines hold;
// and --verify's checks of study entries read the same journal to the end.
#include "confirm/confirm.h"
#include "fuzzsupport.h"
#include "study/study.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  std::vector<journal::Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(bytes.substr(start)), true});
      break;
    }
    lines.push_back({std::string(bytes.substr(start, end - start)), false});
    start = end + 1;
  }
  for (const std::string& id : study::SealedIds(lines)) {
    const pc::TextResult<study::State> read = study::StateOf(lines, id);
    if (!read) continue;
    const study::State& state = *read;
    const int counted = state.Count(study::Role::kAdmitted) + state.Count(study::Role::kExcluded) +
                        state.Count(study::Role::kOutside) + state.Count(study::Role::kRunning);
    fuzz::Require(counted == static_cast<int>(state.sessions.size()), "sessions without a role");
    fuzz::Require(state.Started() <= state.protocol.maxSessions, "more sessions counted than max_sessions");
    fuzz::Require(state.NextLookSessions().size() <= static_cast<std::size_t>(state.Count(study::Role::kAdmitted)),
                  "a look on sessions not admitted");
    const study::Refusal refusal = study::RefuseSession(state, state.protocol.test, state.protocol.source, 0);
    fuzz::Require(!state.Full() || refusal.Refused(), "a full study that takes a session");
  }
  fuzz::PutFile("VTJOURNL.LOG", bytes);
  std::vector<journal::Finding> findings;
  confirm::CheckStudies(fuzz::WorkDirectory(), findings);
  for (const journal::Finding& f : findings)
    fuzz::Require(f.IsDamage() && !f.text.empty(), "a finding without its text");
  return 0;
}
