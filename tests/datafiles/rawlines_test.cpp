// SPDX-License-Identifier: GPL-3.0-or-later
// The raw-data line writer against the lines' format: each number as the
// PC prints it (sign position, digits, one blank), CR LF at the end.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"

namespace {

std::string PcNumber(long long n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

// What the sink was handed, piece by piece.
struct Pieces {
  std::vector<std::string> got;
  RawLineWriter::Sink Sink() {
    return [this](std::string_view piece) { got.emplace_back(piece); };
  }
  std::string All() const {
    std::string all;
    for (const std::string& piece : got) all += piece;
    return all;
  }
};

TEST(RawLines, NumbersAtEveryLengthAndSign) {
  const std::int32_t values[] = {0,        1,         9,          10,          999,        1000,    9999,
                                 10000,    10001,     99999,      100000,      1234567,    9999999, 10000000,
                                 99999999, 100000000, 100000001,  999999999,   1000000000, INT_MAX, -1,
                                 -9999,    -10000,    -123456789, INT_MIN + 1, INT_MIN};
  for (std::int32_t v : values) {
    EXPECT_EQ(FlipLineText(v, v, v, v, v), PcNumber(v) + PcNumber(v) + PcNumber(v) + PcNumber(v) + PcNumber(v) + "\r\n")
        << v;
  }
}

TEST(RawLines, FlipLineFields) {
  EXPECT_EQ(FlipLineText(1, 1, -1, -1, -1), " 1  1 -1 -1 -1 \r\n");
  EXPECT_EQ(FlipLineText(100, 99999, 1, 40000, -33000), " 100  99999  1  40000 -33000 \r\n");
}

TEST(RawLines, CardLine) {
  Pieces pieces;
  RawLineWriter raw(pieces.Sink());
  raw.CardLine(3, 25, "STAR", "WAVES", 7);
  raw.CardLine(10, 1, "CROSS", "CROSS", 0);
  EXPECT_TRUE(pieces.got.empty()) << "nothing is handed before Flush";
  raw.Flush();
  EXPECT_EQ(pieces.All(), " 3  25  STAR  WAVES 7 \r\n 10  1  CROSS  CROSS 0 \r\n");
}

// Masks to lines: each line carries the trial, its number, the flip, the
// sum and the total on from the line before; a mask word's bits in order.
TEST(RawLines, FlipLinesFromMasksEqualOneLineAtATime) {
  const std::vector<std::uint64_t> masks = {0x8000000000000001ULL, 0x0123456789abcdefULL, 0xffffffffffffffffULL, 0};
  // Flip numbers across a group of four digits, across eight digits, and
  // below zero, which the lines carry as they are.
  for (std::int32_t firstFlip : {1, 0, 9990, 99999990, -3})
    for (std::int64_t count : {0, 1, 63, 64, 65, 200, 256}) {
      std::int32_t sum = 5, total = -9998;
      std::string expected;
      std::int32_t es = sum, et = total;
      for (std::int64_t i = 0; i < count; ++i) {
        const int value = (masks[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1 ? 1 : -1;
        es += value;
        et += value;
        expected += PcNumber(77) + PcNumber(firstFlip + i) + PcNumber(value) + PcNumber(es) + PcNumber(et) + "\r\n";
      }
      Pieces pieces;
      RawLineWriter raw(pieces.Sink());
      raw.FlipLines(77, firstFlip, masks.data(), count, sum, total);
      raw.Flush();
      EXPECT_EQ(pieces.All(), expected) << count << " lines from flip " << firstFlip;
      EXPECT_EQ(sum, es);
      EXPECT_EQ(total, et);
    }
}

// Pieces of whole lines of nearly a mebibyte each: every piece but the
// last ends with a line's end and is at most a line short of kRawPiece,
// and nothing is lost or doubled between them.
TEST(RawLines, PiecesOfWholeLinesOfAboutOneMebibyte) {
  Pieces pieces;
  RawLineWriter raw(pieces.Sink());
  std::string expected;
  for (std::int32_t flip = 1; flip <= 120000; ++flip) {
    raw.FlipLine(1, flip, 1, flip, flip);
    expected += PcNumber(1) + PcNumber(flip) + PcNumber(1) + PcNumber(flip) + PcNumber(flip) + "\r\n";
  }
  raw.Flush();
  ASSERT_GE(pieces.got.size(), 3u);
  for (std::size_t k = 0; k + 1 < pieces.got.size(); ++k) {
    EXPECT_LE(pieces.got[k].size(), kRawPiece) << "piece " << k;
    EXPECT_GT(pieces.got[k].size(), kRawPiece - 64) << "piece " << k;
    EXPECT_EQ(pieces.got[k].substr(pieces.got[k].size() - 2), "\r\n") << "piece " << k;
  }
  EXPECT_EQ(pieces.All(), expected);
  raw.Flush();
  EXPECT_EQ(pieces.All(), expected) << "a second Flush hands nothing more";
}

}  // namespace
