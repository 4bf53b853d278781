// SPDX-License-Identifier: GPL-3.0-or-later
// A fast reading of the journal's own lines. The journal writes each entry
// as one flat JSON object (strings, integers and nulls, no blanks), and a
// general JSON parser spends most of a long journal's reading on them: this
// reader takes exactly that form and leaves every other text to the full
// parser, so that what a line means never depends on which one read it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace journal {

using Json = nlohmann::ordered_json;

// The object a line holds when it is in the writer's form: members with
// distinct names whose values are strings without escapes or control
// characters (valid UTF-8), integers of at most 18 digits (no "-0") or
// null, with nothing between the tokens. Nothing for any other text,
// whether it is JSON or not.
std::optional<Json> ReadFlatObject(std::string_view text);
// A journal line's JSON value: read fast in the writer's form, by the full
// parser otherwise (a discarded value when it is no JSON).
Json ParseLine(std::string_view text);

}  // namespace journal
