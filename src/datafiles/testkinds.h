// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of session the tester records: each names its files with its
// code, has its own help topic, title and name, and its type number.
#pragma once

#include <array>
#include <optional>
#include <string_view>

// The type numbers of the three card tests and the psychokinesis test, as
// the subject form and the card screen know them; the baseline run is
// the generator's own session.
enum class TestKind { kPrecognition = 1, kClairvoyance = 2, kTelepathy = 3, kPsychokinesis = 4, kBaseline = 5 };

struct TestKindInfo {
  TestKind kind;
  std::string_view code;       // the first two characters of its file names
  std::string_view helpTopic;  // the help topic of its screens
  std::string_view title;      // the title of its screen (the baseline run has none)
  std::string_view name;       // as the subject form names the test
};

// clang-format off
inline constexpr std::array<TestKindInfo, 5> kTestKinds = {{
    {TestKind::kPrecognition,  "PC", "PRECOGNITION",  "Precognition Test",  "Precognition"},
    {TestKind::kClairvoyance,  "CL", "CLAIRVOYANCE",  "Clairvoyance Test",  "Clairvoyance"},
    {TestKind::kTelepathy,     "TL", "TELEPATHY",     "Telepathy Test",     "Telepathy"},
    {TestKind::kPsychokinesis, "KN", "PSYCHOKINESIS", "Psychokinesis Test", "Psychokinesis"},
    {TestKind::kBaseline,      "BL", "VERIFY",        "",                   "BASE LINE"},
}};
// clang-format on

constexpr const TestKindInfo& InfoOf(TestKind kind) { return kTestKinds[static_cast<std::size_t>(kind) - 1]; }
// The kind a file name's code names; none for any other text.
constexpr std::optional<TestKind> KindOfCode(std::string_view code) {
  for (const TestKindInfo& info : kTestKinds)
    if (info.code == code) return info.kind;
  return std::nullopt;
}
// The card symbols, 1 Cross to 5 Circle (entry 0 unused), as the card
// screen, the raw-data and decoy files and the journal name them.
inline constexpr std::array<std::string_view, 6> kCardNames = {"", "Cross", "Square", "Lines", "Star", "Circle"};
// The symbol of a card name, 0 for any other text.
constexpr int CardOfName(std::string_view name) {
  for (std::size_t k = 1; k < kCardNames.size(); ++k)
    if (kCardNames[k] == name) return static_cast<int>(k);
  return 0;
}

// The card tests, whose trial lines are sets of 25 cards.
constexpr bool CallsCards(TestKind kind) { return kind <= TestKind::kTelepathy; }
// The sessions whose trial lines are coin-flip trials.
constexpr bool FlipsCoins(TestKind kind) { return kind == TestKind::kPsychokinesis || kind == TestKind::kBaseline; }
