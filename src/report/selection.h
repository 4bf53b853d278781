// SPDX-License-Identifier: GPL-3.0-or-later
// Which sessions a report covers: the selection options of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace report {

// The five kinds of session, in the order reports list them.
inline const std::vector<std::string> kAllTests = {"CL", "PC", "TL", "KN", "BL"};

struct Selection {
  std::optional<std::string> subject;  // a subject file code ("007", "tbl", any case); all when empty
  std::vector<std::string> tests;      // test codes; every test when empty
  std::optional<std::string> from;     // yyyy-mm-dd, inclusive
  std::optional<std::string> to;       // yyyy-mm-dd, inclusive

  bool TakesTest(const std::string& test) const;
  bool TakesSubject(const std::string& code) const;
  // A session without a readable date is taken only when no date is asked for.
  bool TakesDate(const std::string& isoDate) const;
};

// "mm-dd-yyyy" (as the tester takes it) or "yyyy-mm-dd" to yyyy-mm-dd;
// nothing for any other text or an impossible day.
std::optional<std::string> IsoDate(const std::string& text);

// The text in capitals (ASCII letters only).
std::string Upper(std::string text);

// The test's name as the tester's menu gives it ("Clairvoyance", ...).
std::string TestName(const std::string& test);
// Card tests count cards, psychokinesis and baseline runs count flips.
bool IsCardTest(const std::string& test);

}  // namespace report
