// SPDX-License-Identifier: GPL-3.0-or-later
// A sealed study as the journal tells it: its seal, its sessions sorted
// into admitted, excluded and outside the plan, its looks.
#include <algorithm>
#include <array>
#include <cctype>

#include "crypto/crypto.h"
#include "platform/files.h"
#include "study/study.h"

namespace study {

namespace {

constexpr std::array<std::pair<Decision, std::string_view>, 4> kDecisionNames = {{
    {Decision::kContinue, "continue"},
    {Decision::kStopEffect, "stop-effect"},
    {Decision::kStopChance, "stop-chance"},
    {Decision::kComplete, "complete"},
}};

std::string TextOf(const journal::Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

std::int32_t WholeOf(const journal::Json& j, const char* key) {
  return j.contains(key) && j[key].is_number_integer() ? j[key].get<std::int32_t>() : 0;
}

std::vector<Look> LooksOf(const std::vector<journal::Line>& lines, std::string_view id) {
  std::vector<Look> looks;
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, kLookEntry)) {
    const journal::Json& j = e.members;
    if (TextOf(j, "study") != id) continue;
    Look look;
    look.number = WholeOf(j, "look");
    look.planned = WholeOf(j, "planned");
    if (j.contains("records") && j["records"].is_array()) {
      for (const auto& r : j["records"])
        if (r.is_number_integer()) look.records.push_back(r.get<std::int32_t>());
    }
    const std::optional<Decision> decision = DecisionFromName(TextOf(j, "decision"));
    if (!decision) continue;
    look.decision = *decision;
    if (j.contains("figures")) look.figures = j["figures"];
    look.time = TextOf(j, "time");
    look.line = e.line;
    looks.push_back(std::move(look));
  }
  return looks;
}

// Why a session of the study is not as its protocol plans; empty when it is.
std::string UnplannedWhy(const Protocol& p, const Seal& seal, const journal::Opening& o) {
  if (o.protocolSha256 != seal.protocolSha256) return "carries another protocol hash than the sealed one";
  if (o.test != p.test) return "is a " + o.test + " session, the study runs " + p.test;
  if (!p.subjects.empty() &&
      std::find(p.subjects.begin(), p.subjects.end(), CodeKey(o.subjectCode)) == p.subjects.end())
    return "subject " + o.subjectCode + " is not in the study's list";
  if (o.planned != p.trialsPerSession) return "planned " + std::to_string(o.planned) + " " + TrialUnit(p.test);
  if (o.source != p.source) return "drew from " + o.source + ", the study from " + p.source;
  if (p.test == "KN" && o.flipsPerTrial != p.flipsPerTrial) return std::to_string(o.flipsPerTrial) + " flips per trial";
  return {};
}

// The journal line at which the study stopped or was completed, if it was.
std::optional<std::size_t> EndLine(const std::vector<Look>& looks) {
  for (const Look& l : looks)
    if (l.decision != Decision::kContinue) return l.line;
  return std::nullopt;
}

void SortSessions(const std::vector<journal::Line>& lines, State& s) {
  const Protocol& p = s.protocol;
  const std::optional<std::size_t> end = EndLine(s.looks);
  const std::int32_t lastLook = p.looks.empty() ? 0 : p.looks.back();
  int started = 0, admitted = 0;
  for (journal::SessionEntries& js : journal::SessionsOf(lines)) {
    if (js.opening.study != s.id) continue;
    StudySession ss;
    ss.session = std::move(js);
    const journal::Opening& o = ss.session.opening;
    const std::string unplanned = UnplannedWhy(p, s.seal, o);
    if (ss.session.openLine < s.seal.line) {
      ss.role = Role::kOutside;
      ss.why = "opened before the study was sealed";
    } else if (!unplanned.empty()) {
      ss.role = Role::kOutside;
      ss.why = unplanned;
    } else if (end && ss.session.openLine > *end) {
      ss.role = Role::kOutside;
      ss.why = "opened after the study was " + std::string(s.standing == Standing::kStopped ? "stopped" : "completed");
    } else if (started >= p.maxSessions) {
      ss.role = Role::kOutside;
      ss.why = "beyond max_sessions (" + std::to_string(p.maxSessions) + ")";
    } else if (!ss.session.closing) {
      ss.role = Role::kRunning;
      ++started;
    } else if (std::find(p.excludedEndings.begin(), p.excludedEndings.end(),
                         journal::EndingName(ss.session.closing->ended)) != p.excludedEndings.end()) {
      ss.role = Role::kExcluded;
      ss.why = "ended " + journal::EndingName(ss.session.closing->ended) +
               (ss.session.closing->detail.empty() ? "" : " (" + ss.session.closing->detail + ")");
      ++started;
    } else if (admitted >= lastLook) {
      ss.role = Role::kOutside;
      ss.why = "beyond the last look's " + std::to_string(lastLook) + " sessions";
      ++started;
    } else {
      ss.role = Role::kAdmitted;
      ++started;
      ++admitted;
    }
    s.sessions.push_back(std::move(ss));
  }
}

}  // namespace

std::string DecisionName(Decision decision) {
  for (const auto& [d, name] : kDecisionNames)
    if (d == decision) return std::string(name);
  return "continue";
}

std::optional<Decision> DecisionFromName(std::string_view name) {
  for (const auto& [d, text] : kDecisionNames)
    if (text == name) return d;
  return std::nullopt;
}

std::string StandingName(Standing standing) {
  switch (standing) {
    case Standing::kOpen: return "open";
    case Standing::kStopped: return "stopped";
    case Standing::kComplete: return "complete";
  }
  return "open";
}

int State::Count(Role role) const {
  return static_cast<int>(
      std::count_if(sessions.begin(), sessions.end(), [&](const auto& s) { return s.role == role; }));
}

int State::Started() const { return Count(Role::kAdmitted) + Count(Role::kExcluded) + Count(Role::kRunning); }

std::optional<std::int32_t> State::NextLook() const {
  if (standing != Standing::kOpen || looks.size() >= protocol.looks.size()) return std::nullopt;
  return protocol.looks[looks.size()];
}

bool State::LastLookNext() const { return NextLook() && looks.size() + 1 == protocol.looks.size(); }

bool State::LookDue() const {
  const std::optional<std::int32_t> next = NextLook();
  if (!next) return false;
  if (Count(Role::kAdmitted) >= *next) return true;
  // The plan allows no more sessions: the last look is taken on what there is.
  return LastLookNext() && Started() >= protocol.maxSessions && Count(Role::kRunning) == 0;
}

bool State::Full() const {
  if (standing != Standing::kOpen) return true;
  return Started() >= protocol.maxSessions ||
         (!protocol.looks.empty() && Count(Role::kAdmitted) + Count(Role::kRunning) >= protocol.looks.back());
}

std::vector<const StudySession*> State::NextLookSessions() const {
  std::vector<const StudySession*> chosen;
  const std::optional<std::int32_t> next = NextLook();
  for (const StudySession& s : sessions) {
    if (s.role != Role::kAdmitted) continue;
    if (next && static_cast<std::int32_t>(chosen.size()) >= *next) break;
    chosen.push_back(&s);
  }
  return chosen;
}

std::vector<std::string> SealedIds(const std::vector<journal::Line>& lines) {
  std::vector<std::string> ids;
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, kSealEntry)) {
    const std::string id = TextOf(e.members, "study");
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

pc::TextResult<State> StateOf(const std::vector<journal::Line>& lines, std::string_view id) {
  State state;
  state.id = id;
  bool sealed = false;
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, kSealEntry)) {
    if (TextOf(e.members, "study") != id) continue;
    state.seal = {TextOf(e.members, "protocolSha256"), TextOf(e.members, "protocol"), TextOf(e.members, "time"),
                  e.line};
    sealed = true;
    break;
  }
  if (!sealed) return "no study '" + std::string(id) + "' is sealed in the journal";
  if (!ReadProtocol(state.seal.protocol, state.protocol).empty())
    return "the sealed protocol of study '" + std::string(id) + "' does not read as a protocol";
  state.looks = LooksOf(lines, id);
  for (const Look& l : state.looks) {
    if (l.decision == Decision::kStopEffect || l.decision == Decision::kStopChance) {
      state.standing = Standing::kStopped;
      break;
    }
    if (l.decision == Decision::kComplete) {
      state.standing = Standing::kComplete;
      break;
    }
  }
  SortSessions(lines, state);
  return state;
}

pc::TextResult<State> ReadState(std::string_view dataPath, std::string_view id) {
  pc::Result<std::vector<journal::Line>> read = journal::ReadLines(dataPath);
  if (!read) return "the journal " + std::string(dataPath) + std::string(journal::kJournalFileName) + " cannot be read";
  return StateOf(*read, id);
}

pc::TextResult<SealAnchor> SealProtocol(std::string_view dataPath, const Protocol& protocol, std::string_view text,
                                        std::string_view file) {
  pc::FileLock lock;
  if (journal::LockDataDirectory(dataPath, lock) != pc::kNoError)
    return std::string("the data directory is locked by another station; nothing was sealed");
  pc::Result<std::vector<journal::Line>> read = journal::ReadLines(dataPath);
  if (!read) return std::string("the journal cannot be read; nothing was sealed");
  const std::vector<journal::Line>& lines = *read;
  const std::vector<std::string> sealed = SealedIds(lines);
  if (std::find(sealed.begin(), sealed.end(), protocol.id) != sealed.end())
    return "study '" + protocol.id + "' is sealed already; a sealed protocol is never replaced";
  for (const journal::SessionEntries& s : journal::SessionsOf(lines)) {
    if (s.opening.study == protocol.id)
      return "session " + s.opening.trialFile + " already carries study id '" + protocol.id + "'; nothing was sealed";
  }
  journal::Json entry = {
      {"entry", kSealEntry},           {"study", protocol.id},      {"protocolSha256", crypto::Sha256Hex(text)},
      {"protocol", std::string(text)}, {"file", std::string(file)}, {"program", "vspstudy"}};
  pc::Result<std::string> appended = journal::AppendEntryLocked(dataPath, std::move(entry));
  if (!appended)
    return "the journal cannot be written (error " + std::to_string(appended.error()) + "); nothing was sealed";
  return SealAnchor{std::move(*appended)};
}

Refusal RefuseSession(const State& state, std::string_view test, std::string_view sourceName,
                      std::int32_t flipsPerTrial) {
  const Protocol& p = state.protocol;
  const std::string tag = "Study " + state.id + ": nothing was recorded.";
  if (test != p.test) return {"This study runs the " + TestTitle(p.test) + " only.", tag};
  if (sourceName != p.source)
    return {"This study draws from the " + p.source + " source, not " + std::string(sourceName) + ".",
            "Start vsptest3 with --random=" + p.source + "."};
  if (p.test == "KN" && flipsPerTrial != p.flipsPerTrial)
    return {"This study takes " + std::to_string(p.flipsPerTrial) + " flips per trial, the setup " +
                std::to_string(flipsPerTrial) + ".",
            "Change it in Setup Program Parmeters first."};
  if (state.standing == Standing::kStopped) {
    const Look& last = state.looks.back();
    return {"This study was stopped at look " + std::to_string(last.number) + " (" + DecisionName(last.decision) + ").",
            "No more sessions are run under it."};
  }
  if (state.standing == Standing::kComplete) return {"This study is complete.", "No more sessions are run under it."};
  if (state.Full())
    return {"This study has all the sessions its plan takes.", "Take its look: vspstudy look " + state.id};
  return {};
}

}  // namespace study
