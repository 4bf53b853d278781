// SPDX-License-Identifier: GPL-3.0-or-later
// Output files hashed as their bytes are handed to them, on the writer's
// thread and on a thread of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "journal/journal.h"
#include "journal/journal_fixture.h"
#include "support/testenv.h"

namespace {

// SHA-256 of "abc", from its standard's examples.
constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class HashedFileTest : public ::testing::TestWithParam<bool> {
 protected:
  testenv::TempDir dir;
};

TEST_P(HashedFileTest, TheDigestIsOfTheBytesWrittenWhateverTheFileHoldsLater) {
  const std::string name = dir / "out.dat";
  journal::HashedFile file(GetParam());
  ASSERT_EQ(file.Open(name, pc::File::Mode::kCreateNew), pc::kNoError);
  ASSERT_EQ(file.Write("a"), pc::kNoError);
  ASSERT_EQ(file.Write(""), pc::kNoError);
  ASSERT_EQ(file.Write("bc"), pc::kNoError);
  file.Close();
  testenv::WriteFile(name, "changed behind the writer's back");
  EXPECT_EQ(file.HexDigest(), kAbcSha256);
}

// More pieces than the hashing thread lets wait, of many sizes: the digest
// is that of the file as sha256sum reads it.
TEST_P(HashedFileTest, ManyPiecesHashAsTheFileTheyMake) {
  const std::string name = dir / "big.dat";
  journal::HashedFile file(GetParam());
  ASSERT_EQ(file.Open(name, pc::File::Mode::kCreateNew), pc::kNoError);
  for (int piece = 0; piece < 40; ++piece) {
    const std::string text(static_cast<std::size_t>(piece * 7919 % 65536), static_cast<char>('A' + piece % 26));
    ASSERT_EQ(file.Write(text + "\r\n"), pc::kNoError);
  }
  EXPECT_EQ(file.HexDigest(), jfix::Sha256Sum(name));
  ASSERT_EQ(file.Write("more\r\n"), pc::kNoError);  // a digest is of everything so far; writing goes on
  file.Close();
  EXPECT_EQ(file.HexDigest(), jfix::Sha256Sum(name));
}

TEST_P(HashedFileTest, NoDigestAfterAFailedWriteOrWithoutAFile) {
  journal::HashedFile never(GetParam());
  EXPECT_EQ(never.HexDigest(), "");
  journal::HashedFile missing(GetParam());
  EXPECT_NE(missing.Open(dir / "none/out.dat", pc::File::Mode::kCreateNew), pc::kNoError);
  EXPECT_EQ(missing.HexDigest(), "");
  // A file that has lost its name: the write fails and the digest is given up.
  const std::string name = dir / "gone.dat";
  journal::HashedFile gone(GetParam());
  ASSERT_EQ(gone.Open(name, pc::File::Mode::kCreateNew), pc::kNoError);
  ASSERT_EQ(gone.Write("abc"), pc::kNoError);
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_NE(gone.Write("d\r\n"), pc::kNoError);
  EXPECT_EQ(gone.HexDigest(), "");
}

INSTANTIATE_TEST_SUITE_P(OnThisThreadAndInTheBackground, HashedFileTest, ::testing::Bool());

}  // namespace
