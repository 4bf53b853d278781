// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Append32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& out, const std::string& type, const std::string& data) {
  Append32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  Append32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An RGB PNG whose row y uses filter y % 5, as other encoders write them.
std::string FilteredPng(const pc::RgbImage& image) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < image.height; ++y) {
    std::vector<int> row;
    for (int x = 0; x < image.width; ++x)
      for (int shift : {16, 8, 0}) row.push_back(static_cast<int>((image.At(x, y) >> shift) & 0xFF));
    rows.push_back(row);
  }
  std::string raw;
  for (int y = 0; y < image.height; ++y) {
    int filter = y % 5;
    raw += static_cast<char>(filter);
    for (std::size_t i = 0; i < rows[y].size(); ++i) {
      int left = i >= 3 ? rows[y][i - 3] : 0;
      int up = y > 0 ? rows[y - 1][i] : 0;
      int upLeft = y > 0 && i >= 3 ? rows[y - 1][i - 3] : 0;
      int predictor = filter == 1   ? left
                      : filter == 2 ? up
                      : filter == 3 ? (left + up) / 2
                      : filter == 4 ? Paeth(left, up, upLeft)
                                    : 0;
      raw += static_cast<char>((rows[y][i] - predictor) & 0xFF);
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::string header;
  Append32(header, static_cast<std::uint32_t>(image.width));
  Append32(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

TEST(Png, EveryRowFilterIsUndone) {
  pc::RgbImage image{4, 10, {}};
  for (int i = 0; i < 40; ++i) image.pixels.push_back(static_cast<std::uint32_t>((i * 0x3A17C5) & 0xFFFFFF));
  pc::RgbImage back;
  ASSERT_TRUE(pc::DecodePng(FilteredPng(image), back));
  EXPECT_EQ(back, image);
}

}  // namespace
