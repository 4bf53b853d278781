// SPDX-License-Identifier: GPL-3.0-or-later
// RGB images and their PNG form (8-bit RGB, no interlace), for the golden
// screen images of the tests and for screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// The PNG file's bytes for the image.
std::string EncodePng(const RgbImage& image);
// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false when the bytes are
// not one.
bool DecodePng(const std::string& bytes, RgbImage& image);

bool WritePngFile(const std::string& path, const RgbImage& image);
bool ReadPngFile(const std::string& path, RgbImage& image);

}  // namespace pc
