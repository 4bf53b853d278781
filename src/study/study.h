// SPDX-License-Identifier: GPL-3.0-or-later
// Studies: a protocol written before the data (a TOML file), sealed into
// the session journal, and the state of a sealed study as the journal
// tells it: which sessions it admits, which it leaves out and why, the
// looks taken and the one due next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal.h"

namespace study {

enum class Direction { kHitting, kMissing, kTwoSided };
enum class Rule { kFixed, kSprt, kSequentialBayes };

// "hitting", "missing", "two-sided"; "fixed", "sprt", "sequential-bayes".
std::string DirectionName(Direction direction);
std::string RuleName(Rule rule);

struct Protocol {
  std::string id, title, hypothesis;
  std::string test;  // "CL", "PC", "TL" or "KN"
  Direction direction = Direction::kHitting;
  std::vector<std::string> subjects;  // subject file codes in capitals; empty for any
  std::vector<std::string> sites;     // publication sites the report pools; empty: one data directory
  std::string source;                 // "classic", "system" or "device:PATH"
  std::int32_t trialsPerSession = 0;  // sets of 25 cards, or psychokinesis trials
  std::int32_t flipsPerTrial = 0;     // psychokinesis only
  Rule rule = Rule::kFixed;
  std::vector<std::int32_t> looks;  // admitted sessions at each look, rising
  std::int32_t maxSessions = 0;     // sessions started under the study, at most
  double alpha = 0.05;              // fixed and sprt
  double p1 = 0, beta = 0.2;        // sprt
  std::vector<std::string> priors;  // sequential-bayes
  std::int64_t replicationHits = 0, replicationTrials = 0;
  double bfUpper = 0, bfLower = 0;
  std::vector<std::string> excludedEndings;  // journal ending names

  // The chance of one hit: 1/5 for a card, 1/2 for a flip.
  double Chance() const;
  bool OnClassicGenerator() const { return source == "classic"; }
};

// A study id: letters, digits and hyphens, at most 64, no hyphen at either end.
bool IsStudyId(std::string_view id);
// A subject file code as a study compares it: in capitals.
std::string CodeKey(std::string code);

// One fault of a protocol file, at its line (0 when it has none).
struct Fault {
  int line = 0;
  std::string text;
};

// Reads and checks a protocol: every fault found, one message each; the
// protocol is usable when there are none.
std::vector<Fault> ReadProtocol(std::string_view text, Protocol& protocol);
// "FILE:LINE: text", or "FILE: text" without a line.
std::string FaultLine(std::string_view file, const Fault& fault);

// The commented example protocol that `vspstudy init` writes.
std::string_view ExampleProtocol();

// The test's name as the tester's menu gives it ("Clairvoyance Test").
std::string TestTitle(std::string_view code);
// "sets" for the card tests, "trials" for psychokinesis.
std::string TrialUnit(std::string_view test);

// ---- A sealed study in the journal ------------------------------------

inline constexpr std::string_view kSealEntry = "study";
inline constexpr std::string_view kLookEntry = "look";

struct Seal {
  std::string protocolSha256;  // of the protocol's bytes
  std::string protocol;        // its whole text
  std::string time;
  std::size_t line = 0;
};

enum class Decision { kContinue, kStopEffect, kStopChance, kComplete };
// "continue", "stop-effect", "stop-chance", "complete".
std::string DecisionName(Decision decision);
std::optional<Decision> DecisionFromName(std::string_view name);

// Its implicit members hold a JSON value, whose noexcept moves clang-tidy
// takes for throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Look {
  std::int32_t number = 0;            // 1 for the first look
  std::int32_t planned = 0;           // the admitted sessions the plan names for it
  std::vector<std::int32_t> records;  // the sessions it was taken on
  Decision decision = Decision::kContinue;
  journal::Json figures;
  std::string time;
  std::size_t line = 0;
};

enum class Role { kAdmitted, kExcluded, kOutside, kRunning };

struct StudySession {
  journal::SessionEntries session;
  Role role = Role::kAdmitted;
  std::string why;  // for the excluded and the sessions outside the plan
};

enum class Standing { kOpen, kStopped, kComplete };

struct State {
  std::string id;
  Seal seal;
  Protocol protocol;                   // as sealed
  std::vector<StudySession> sessions;  // the sessions carrying its id, in journal order
  std::vector<Look> looks;
  Standing standing = Standing::kOpen;

  int Count(Role role) const;
  // The sessions counted against max_sessions: admitted, excluded, running.
  int Started() const;
  // The admitted sessions the next look is planned at; none once stopped
  // or complete.
  std::optional<std::int32_t> NextLook() const;
  bool LastLookNext() const;
  // The next look can be taken: its count of admitted sessions is reached
  // (or, for the last look, every session the plan allows was started and
  // none is running).
  bool LookDue() const;
  // No more sessions are admitted: stopped, complete, or the sessions of
  // the last look or max_sessions reached.
  bool Full() const;
  // The admitted sessions the next look is taken on, in journal order.
  std::vector<const StudySession*> NextLookSessions() const;
};

// The state of study `id` in the journal's lines; the reason instead when
// it was never sealed (or its sealed text no longer reads).
[[nodiscard]] pc::TextResult<State> StateOf(const std::vector<journal::Line>& lines, std::string_view id);
[[nodiscard]] pc::TextResult<State> ReadState(std::string_view dataPath, std::string_view id);

// The ids sealed in the journal, in order.
std::vector<std::string> SealedIds(const std::vector<journal::Line>& lines);

// "open", "stopped", "complete".
std::string StandingName(Standing standing);

// Seals a protocol read from `file` (its path is kept, so that a later
// change to the file is found): under the data directory's lock, refused
// when its id is sealed already or a session carries it. Gives the hash
// of the entry's line, or the reason nothing was sealed.
struct SealAnchor {
  std::string lineSha256;  // what anchors the sealed protocol once published
};
[[nodiscard]] pc::TextResult<SealAnchor> SealProtocol(std::string_view dataPath, const Protocol& protocol,
                                                      std::string_view text, std::string_view file);

// What the tester refuses before a session of this test (the study's
// test, source, flips per trial and standing); empty when it may run.
struct Refusal {
  std::string first, second;
  bool Refused() const { return !first.empty(); }
};
Refusal RefuseSession(const State& state, std::string_view test, std::string_view sourceName,
                      std::int32_t flipsPerTrial);

}  // namespace study
