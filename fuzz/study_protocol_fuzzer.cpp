// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol reader: any bytes give faults or a protocol, and a protocol
// read without a fault holds what the checks promise.
#include <algorithm>

#include "fuzzsupport.h"
#include "study/study.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  study::Protocol p;
  const std::vector<study::Fault> faults = study::ReadProtocol(fuzz::Bytes(data, size), p);
  for (const study::Fault& f : faults) fuzz::Require(!f.text.empty() && f.line >= 0, "a fault without its message");
  if (!faults.empty()) return 0;
  fuzz::Require(!p.id.empty() && p.trialsPerSession >= 1, "a sound protocol without its id or length");
  fuzz::Require(!p.looks.empty() && std::is_sorted(p.looks.begin(), p.looks.end()) &&
                    std::adjacent_find(p.looks.begin(), p.looks.end()) == p.looks.end(),
                "looks that do not rise");
  fuzz::Require(p.maxSessions >= p.looks.back(), "max_sessions below the last look");
  fuzz::Require(p.rule != study::Rule::kFixed || p.looks.size() == 1, "a fixed rule with several looks");
  if (p.rule == study::Rule::kSprt) {
    fuzz::Require(p.direction != study::Direction::kTwoSided, "a two-sided SPRT");
    fuzz::Require((p.direction == study::Direction::kHitting) == (p.p1 > p.Chance()), "p1 on the wrong side");
  }
  if (p.rule == study::Rule::kSequentialBayes)
    fuzz::Require(!p.priors.empty() && p.bfLower < p.bfUpper, "Bayes bounds out of order");
  return 0;
}
