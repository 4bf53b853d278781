// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace {

pc::Result<int> Halved(int n) {
  if (n % 2 != 0) return pc::kTypeMismatch;
  return n / 2;
}

// A value and an error number, as the file layer gives them: the error of a
// value is kNoError, so that `if (auto err = r.error()) return err;` passes
// only failures on.
TEST(Result, HoldsTheValueOrTheErrorNumber) {
  const struct {
    int n;
    bool ok;
    int value;
    pc::ErrorNumber error;
  } cases[] = {{8, true, 4, pc::kNoError}, {0, true, 0, pc::kNoError}, {7, false, -1, pc::kTypeMismatch}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const pc::Result<int> r = Halved(c.n);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(static_cast<bool>(r), c.ok);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(r.value_or(-1), c.value);
    if (c.ok) {
      EXPECT_EQ(*r, c.value);
    }
  }
}

// A value of an integer type narrower than the error number's is still told
// from the error: the error number is an exact match, the value converts.
TEST(Result, ANarrowValueIsNotTakenForAnError) {
  const pc::Result<std::int16_t> value = std::int16_t{53};
  const pc::Result<std::int16_t> error = pc::kFileNotFound;
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(*value, 53);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), pc::kFileNotFound);
}

TEST(Result, AValueThatOnlyMovesIsMovedOut) {
  pc::Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
  ASSERT_TRUE(r);
  const std::unique_ptr<int> taken = std::move(*r);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);
}

TEST(TextResult, AnActionSucceedsOrGivesItsReason) {
  const pc::TextResult<> done;
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(done.error(), "");
  const pc::TextResult<> refused = std::string("the journal cannot be read");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the journal cannot be read");
  const pc::TextResult<double> value = 0.5;
  EXPECT_EQ(value.error(), "");
  EXPECT_EQ(*value, 0.5);
}

}  // namespace
