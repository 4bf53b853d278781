// SPDX-License-Identifier: GPL-3.0-or-later
// The fast line reader takes only the writer's own form and reads it as the
// full JSON parser does; every other text is left to the full parser.
#include "journal/flatjson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using journal::Json;

TEST(FlatJson, TheWritersFormReadsAsTheFullParserReadsIt) {
  const std::string lines[] = {
      "{}",
      R"({"prev":"e3b0","entry":"open","session":42,"record":1,"rawFile":null,"flipsPerTrial":-7})",
      R"({"subjectName":"Zoë Ångström 日本 😀","n":0,"big":999999999999999999,"low":-999999999999999999})",
      R"({"detail":"","a b":"x/y:z,{}[]"})",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::optional<Json> read = journal::ReadFlatObject(line);
    ASSERT_TRUE(read);
    const Json& fast = *read;
    const Json full = Json::parse(line);
    EXPECT_EQ(fast, full);
    EXPECT_EQ(fast.dump(), full.dump());
    EXPECT_EQ(journal::ParseLine(line), full);
  }
}

// Valid JSON outside the writer's form and texts that are no JSON at all:
// the fast reader declines, and ParseLine gives the full parser's reading.
TEST(FlatJson, EveryOtherTextIsLeftToTheFullParser) {
  const std::string lines[] = {
      R"({"a":"\u00e9"})",             // an escape
      R"({"a":"\""})",                 // an escaped quote
      R"({ "a":1})",                   // a blank between tokens
      R"({"a":1.5})",                  // a fraction
      R"({"a":1e3})",                  // an exponent
      R"({"a":-0})",                   // minus zero
      R"({"a":true})",                 // a literal other than null
      R"({"a":[1]})",                  // an array
      R"({"a":{"b":null}})",           // a nested object
      R"({"a":1,"a":2})",              // a name twice
      R"({"a":1234567890123456789})",  // 19 digits
      R"([1,2])",                      // not an object
      R"({"a":01})",                   // a leading zero (no JSON)
      R"({"a":1,})",                   // a trailing comma (no JSON)
      R"({"a":1}x})",                  // text after the object (no JSON)
      R"({"a":nul})",                  // a broken literal (no JSON)
      "{\"a\":\"\x01\"}",              // a control character (no JSON)
      "{\"a\":\"\xC0\x80\"}",          // an overlong form (no JSON)
      "{\"a\":\"\xED\xA0\x80\"}",      // a surrogate (no JSON)
      "{\"a\":\"\xF4\x90\x80\x80\"}",  // past U+10FFFF (no JSON)
      "{\"a\":\"\xE2\x82\"}",          // a cut sequence (no JSON)
      R"({"a":"unended})",             // an unended string (no JSON)
      "{",                             // (no JSON)
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(journal::ReadFlatObject(line));
    const Json full = Json::parse(line, nullptr, false);
    const Json read = journal::ParseLine(line);
    EXPECT_EQ(read.is_discarded(), full.is_discarded());
    if (!full.is_discarded()) {
      EXPECT_EQ(read, full);
    }
  }
}

}  // namespace
