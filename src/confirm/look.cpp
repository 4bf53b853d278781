// SPDX-License-Identifier: GPL-3.0-or-later
// Looks at a study, its status, and the checks of its entries.
#include <algorithm>
#include <map>
#include <set>

#include "confirm/confirm.h"
#include "crypto/crypto.h"
#include "platform/files.h"

namespace confirm {

namespace {

// Takes a planned look at a study, renders a study's status and a look's result as JSON or text,
// and checks the journal afterwards for broken study rules. TakeLook and CheckStudies both rebuild
// a study::State from journal lines with study::StateOf, one from the whole journal, the other
// from the lines before each look entry. They share RecordsOf, so the sessions a look journals and
// the sessions the check expects are listed the same way and in the same order. The writers read
// only the state or look handed to them; TakeLook alone appends to the journal.
std::vector<std::int32_t> RecordsOf(const std::vector<const study::StudySession*>& sessions) {
  std::vector<std::int32_t> records;
  records.reserve(sessions.size());
  for (const study::StudySession* s : sessions) records.push_back(s->session.opening.record);
  return records;
}

// The reason no look can be taken now, for a state whose LookDue() is false. NextLook() is tested
// first because the second message dereferences it. With one look taken, the next planned at 40
// and 25 sessions admitted, it says look 2 is planned at 40 admitted sessions and the study has
// 25.
std::string EarlyLookText(const study::State& state) {
  if (!state.NextLook()) {
    return "study " + state.id + " is " + study::StandingName(state.standing) + ": no look remains";
  }
  return "look " + std::to_string(state.looks.size() + 1) + " of study " + state.id + " is planned at " +
         std::to_string(*state.NextLook()) + " admitted sessions; it has " +
         std::to_string(state.Count(study::Role::kAdmitted)) + " (a look is never taken early)";
}

const char* RoleName(study::Role role) {
  switch (role) {
    case study::Role::kAdmitted: return "admitted";
    case study::Role::kExcluded: return "excluded";
    case study::Role::kOutside: return "outside the plan";
    case study::Role::kRunning: return "running";
  }
  return "outside the plan";
}

// A text member of a journal entry, empty when it is missing or no text.
std::string TextMember(const journal::Json& object, const std::string& key) {
  // The type is tested first because get<std::string>() throws on a number or null, and one
  // malformed entry would then end CheckStudies before its other findings.
  const journal::Json& value = Member(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::string ClassicNote() { return "run on the clock-seeded classic generator, no source for a confirmatory claim"; }

}  // namespace

pc::TextResult<study::Look> TakeLook(const std::string& dataPath, const std::string& id) {
  // Held until the function returns, so the state read below is still current when the entry is
  // appended. Without it two stations could both find the same look due and journal it twice.
  pc::FileLock lock;
  if (journal::LockDataDirectory(dataPath, lock) != pc::kNoError)
    return std::string("the data directory is locked by another station; no look was taken");
  pc::Result<std::vector<journal::Line>> read = journal::ReadLines(dataPath);
  if (!read) return std::string("the journal cannot be read");
  const pc::TextResult<study::State> found = study::StateOf(*read, id);
  if (!found) return found.error();
  const study::State& state = *found;
  // The lines below dereference NextLook() without testing it, so they rely on this return.
  if (!state.LookDue()) return EarlyLookText(state);
  study::Look taken;
  // Looks count from 1: with two already journaled this one is number 3. CheckStudies recomputes
  // the number the same way.
  taken.number = static_cast<std::int32_t>(state.looks.size() + 1);
  taken.planned = *state.NextLook();
  // These records settle which sessions the look rests on: the counts are summed over them alone,
  // and they are journaled so that CheckStudies can compare them later.
  taken.records = RecordsOf(state.NextLookSessions());
  const Counts counts = Sum(CountSessions(dataPath), taken.records);
  const RuleResult result = ApplyRule(state.protocol, counts, state.LastLookNext());
  taken.decision = result.decision;
  taken.figures = result.figures;
  // With 40 sessions planned and 37 records the figure is set; at 40 the key is not added here at
  // all. It must be set before the figures are copied into the entry.
  if (static_cast<std::int32_t>(taken.records.size()) < taken.planned) taken.figures["shortOfPlan"] = true;
  // CheckStudies reads "study", "look" and "records" back by these names, so renaming one here
  // would turn sound looks into findings.
  journal::Json entry = {{"entry", study::kLookEntry},
                         {"study", id},
                         {"protocolSha256", state.seal.protocolSha256},
                         {"look", taken.number},
                         {"planned", taken.planned},
                         {"records", taken.records},
                         {"decision", study::DecisionName(taken.decision)},
                         {"figures", taken.figures},
                         {"program", "vspstudy"}};
  // The look is returned only once its entry is written, so a decision that failed to reach the
  // journal is reported as an error and never shown.
  if (const pc::ErrorNumber err = journal::AppendEntryLocked(dataPath, std::move(entry)).error())
    return "the journal cannot be written (error " + std::to_string(err) + "); no look was taken";
  return taken;
}

journal::Json StatusJson(const study::State& s) {
  const study::Protocol& p = s.protocol;
  journal::Json looks = journal::Json::array();
  for (const study::Look& l : s.looks)
    looks.push_back(
        {{"look", l.number}, {"planned", l.planned}, {"decision", study::DecisionName(l.decision)}, {"time", l.time}});
  // Stays null when no look remains, so "nextLook" is present in every status and readers need
  // only test it for null.
  journal::Json next;
  if (s.NextLook()) next = {{"look", s.looks.size() + 1}, {"planned", *s.NextLook()}, {"due", s.LookDue()}};
  return {{"study", s.id},
          {"title", p.title},
          {"test", p.test},
          {"rule", study::RuleName(p.rule)},
          {"source", p.source},
          {"classicGenerator", p.OnClassicGenerator()},
          {"standing", study::StandingName(s.standing)},
          {"started", s.Started()},
          {"admitted", s.Count(study::Role::kAdmitted)},
          {"excluded", s.Count(study::Role::kExcluded)},
          {"outsidePlan", s.Count(study::Role::kOutside)},
          {"running", s.Count(study::Role::kRunning)},
          {"maxSessions", p.maxSessions},
          {"plannedLooks", p.looks},
          {"looks", looks},
          {"nextLook", next},
          {"full", s.Full()}};
}

void WriteStatusText(const study::State& s, std::ostream& out) {
  const study::Protocol& p = s.protocol;
  out << "Study " << s.id << ": " << p.title << "\n";
  out << "  " << study::TestTitle(p.test) << ", " << study::DirectionName(p.direction) << ", rule "
      << study::RuleName(p.rule) << ", source " << p.source << "\n";
  if (p.OnClassicGenerator()) out << "  note: " << ClassicNote() << "\n";
  out << "  standing: " << study::StandingName(s.standing) << "\n";
  out << "  sessions: " << s.Started() << " of at most " << p.maxSessions << " started under the plan:\n    "
      << s.Count(study::Role::kAdmitted) << " admitted, " << s.Count(study::Role::kExcluded) << " excluded, "
      << s.Count(study::Role::kOutside) << " outside the plan, " << s.Count(study::Role::kRunning) << " running\n";
  for (const study::Look& l : s.looks)
    out << "  look " << l.number << " at " << l.planned << " sessions: " << study::DecisionName(l.decision) << " ("
        << l.time << ")\n";
  if (s.NextLook()) {
    out << "  next look: " << s.looks.size() + 1 << " at " << *s.NextLook() << " admitted sessions"
        << (s.LookDue() ? ", due now: vspstudy look " + s.id : "") << "\n";
  } else {
    out << "  no look remains\n";
  }
  for (const study::StudySession& ss : s.sessions) {
    // Admitted sessions appear only in the count above; the others are listed one by one with the
    // reason, if one is recorded.
    if (ss.role == study::Role::kAdmitted) continue;
    out << "  " << ss.session.opening.trialFile << ": " << RoleName(ss.role) << (ss.why.empty() ? "" : ", ") << ss.why
        << "\n";
  }
}

void WriteLookText(const study::State& s, const study::Look& look, std::ostream& out) {
  const study::Protocol& p = s.protocol;
  // The figures are printed as raw JSON with dump(), and each rule's branch below reads its own
  // keys, which must match those ApplyRule fills in.
  const journal::Json& f = look.figures;
  out << "Study " << s.id << ", look " << look.number << " at " << look.planned << " admitted sessions\n";
  if (p.OnClassicGenerator()) out << "  note: " << ClassicNote() << "\n";
  out << "  sessions " << Member(f, "sessions").dump() << ", " << Member(f, "hits").dump() << " hits of "
      << Member(f, "n").dump() << " " << (p.test == "KN" ? "flips" : "cards") << " (chance " << p.Chance() << ")\n";
  switch (p.rule) {
    case study::Rule::kFixed:
      out << "  exact " << study::DirectionName(p.direction) << " p = " << Member(f, "p").dump() << " (alpha "
          << p.alpha << ")\n";
      break;
    case study::Rule::kSprt:
      out << "  log likelihood ratio " << Member(f, "logLikelihoodRatio").dump()
          << ", bounds log B = " << Member(f, "logLower").dump() << ", log A = " << Member(f, "logUpper").dump()
          << " (p1 " << p.p1 << ")\n";
      break;
    case study::Rule::kSequentialBayes:
      for (const auto& [name, bf] : Member(f, "bayesFactors").items())
        out << "  BF10 " << name << " = " << bf.dump() << "\n";
      out << "  bounds: bf_lower " << p.bfLower << ", bf_upper " << p.bfUpper << "\n";
      break;
  }
  // Comparing with true instead of converting to bool lets a value that is not a boolean count as
  // false without throwing.
  if (Member(f, "shortOfPlan") == true) out << "  taken short of its planned count: max_sessions were started\n";
  out << "  decision: " << study::DecisionName(look.decision) << "\n";
}

void CheckStudies(const std::string& dataPath, std::vector<journal::Finding>& findings) {
  pc::Result<std::vector<journal::Line>> read = journal::ReadLines(dataPath);
  if (!read) return;
  const std::vector<journal::Line>& lines = *read;
  const std::string log(journal::kJournalFileName);
  auto finding = [&](std::string text) {
    findings.push_back({journal::Finding::Kind::kStudyBroken, log, std::move(text)});
  };
  std::set<std::string> sealed;
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, study::kSealEntry)) {
    const journal::Json& j = e.members;
    const std::string id = TextMember(j, "study");
    const std::string where = "line " + std::to_string(e.line + 1) + ": study " + id;
    if (!sealed.insert(id).second) finding(where + " is sealed a second time");
    if (crypto::Sha256Hex(TextMember(j, "protocol")) != TextMember(j, "protocolSha256"))
      finding(where + ": its protocol text no longer matches the hash it was sealed with (edited after sealing)");
    const std::string file = TextMember(j, "file");
    // A protocol file that no longer exists is no finding, since the journal carries the sealed
    // text itself; only a file still there with another hash is reported.
    if (!file.empty() && pc::FileExists(file) && journal::FileSha256(file) != TextMember(j, "protocolSha256"))
      finding(where + ": the protocol file " + file + " was changed after sealing (the sealed text rules)");
  }
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, study::kLookEntry)) {
    const std::string id = TextMember(e.members, "study");
    const std::string where = "line " + std::to_string(e.line + 1) + ": look of study " + id;
    const std::vector<journal::Line> earlier(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(e.line));
    const pc::TextResult<study::State> stateBefore = study::StateOf(earlier, id);
    if (!stateBefore) {
      finding(where + ": " + stateBefore.error() + " before it");
      continue;
    }
    const study::State& before = *stateBefore;
    if (!before.LookDue()) {
      finding(where + " was taken before its planned count: " + EarlyLookText(before));
      continue;
    }
    std::vector<std::int32_t> records;
    for (const auto& r : Member(e.members, "records"))
      if (r.is_number_integer()) records.push_back(r.get<std::int32_t>());
    // The vectors compare in order, so 3, 5 does not match 5, 3; a look must list its sessions as
    // NextLookSessions() gives them.
    if (records != RecordsOf(before.NextLookSessions()) || Member(e.members, "look") != before.looks.size() + 1)
      finding(where + " was not taken on the sessions its plan gives it");
  }
  // The line each study id was first sealed on.
  std::map<std::string, std::size_t> sealedAt;
  // emplace keeps the first value for a key, so a second seal at index 9 does not replace the one
  // at index 2.
  for (const journal::OtherEntry& e : journal::EntriesOfKind(lines, study::kSealEntry))
    sealedAt.emplace(TextMember(e.members, "study"), e.line);
  for (const journal::SessionEntries& s : journal::SessionsOf(lines)) {
    if (s.opening.study.empty()) continue;
    const auto seal = sealedAt.find(s.opening.study);
    // A seal at index 12 is too late for a session opened at index 9. The end() test must come
    // first, as seal is dereferenced after it.
    if (seal == sealedAt.end() || seal->second > s.openLine) {
      // Filed under the session's trial file, unlike the findings above, which name the journal.
      findings.push_back({journal::Finding::Kind::kStudyBroken, s.opening.trialFile,
                          "carries study id " + s.opening.study + ", which was not sealed when it opened"});
    }
  }
}

}  // namespace confirm
