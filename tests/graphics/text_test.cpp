// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "platform/graphics.h"
#include "platform/internal/font.h"
#include "platform/internal/frame_image.h"
#include "platform/internal/machine.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

std::uint8_t GfxText(int row, int col) {
  return pc::TheMachine().gfxText[static_cast<std::size_t>((row - 1) * pc::kCols + (col - 1))];
}

class GraphicsText : public ::testing::Test {
 protected:
  void SetUp() override { pc::SetScreenMode(pc::ScreenMode::kCga320); }
  pc::Headless h_ = testenv::StartSession();
};

TEST_F(GraphicsText, CharacterIsRecordedInItsCell) {
  pc::Locate(3, 40);
  pc::Print("A");
  EXPECT_EQ(GfxText(3, 40), 'A');
  EXPECT_EQ(pc::RowText(3), std::string(39, ' ') + "A");
}

TEST_F(GraphicsText, GlyphIsDrawnOpaqueInTheGivenColour) {
  if (!golden::FontsInstalled()) GTEST_SKIP() << "console fonts (console-data) not installed";
  pc::BoxOutline(8, 16, 15, 23, 1);
  pc::Paint(10, 18, 1, 1);  // the cell of row 3, column 2 filled with colour 1
  pc::GraphicsPutChar(3, 2, 'A', 2);
  const std::uint8_t* glyph = pc::GraphicsFont().Glyph('A');
  int ink = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int expected = (glyph[y] >> (7 - x)) & 1 ? 2 : 0;
      ASSERT_EQ(pc::Point(8 + x, 16 + y), expected) << x << "," << y;
      ink += expected != 0;
    }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(pc::Point(7, 16), 0);
  EXPECT_EQ(pc::Point(16, 16), 0);
}

TEST_F(GraphicsText, BlankErasesTheCell) {
  pc::BoxOutline(8, 16, 15, 23, 3);
  pc::Paint(10, 18, 3, 3);
  pc::Locate(3, 2);
  pc::Print("X");
  pc::Locate(3, 2);
  pc::Print(" ");
  for (int y = 16; y < 24; ++y)
    for (int x = 8; x < 16; ++x) ASSERT_EQ(pc::Point(x, y), 0) << x << "," << y;
  EXPECT_EQ(GfxText(3, 2), 0);
}

TEST_F(GraphicsText, TextIsNotClippedByTheViewport) {
  if (!golden::FontsInstalled()) GTEST_SKIP() << "console fonts (console-data) not installed";
  pc::SetViewport(20, 10, 300, 180);
  pc::Locate(1, 1);
  pc::Print("\xDB");  // full block
  EXPECT_EQ(pc::Point(0, 0), 3);
  EXPECT_EQ(pc::Point(7, 7), 3);
}

class HeadlessScreen : public ::testing::Test {
 protected:
  pc::Headless h_ = testenv::StartSession();
};

TEST_F(HeadlessScreen, EightyColumnsInTheWideMode) {
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  pc::Locate(2, 80);
  pc::Print("Z");
  EXPECT_EQ(GfxText(2, 80), 'Z');
  if (golden::FontsInstalled()) {
    int ink = 0;
    for (int y = 8; y < 16; ++y)
      for (int x = 632; x < 640; ++x) ink += pc::Point(x, y) == 1;
    EXPECT_GT(ink, 5);
  }
}

// A font file built in memory: glyph g has every row equal to g.
std::string Psf1(int rows) {
  std::string bytes = {'\x36', '\x04', '\x00', static_cast<char>(rows)};
  for (int g = 0; g < 256; ++g) bytes += std::string(static_cast<std::size_t>(rows), static_cast<char>(g));
  return bytes;
}

void Append32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Psf2(int rows, int width) {
  int bytesPerRow = (width + 7) / 8;
  std::string bytes;
  for (std::uint32_t v : {0x864AB572u, 0u, 32u, 0u, 256u, static_cast<std::uint32_t>(rows * bytesPerRow),
                          static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(width)})
    Append32(bytes, v);
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < rows; ++r) {
      bytes += static_cast<char>(g);
      bytes += std::string(static_cast<std::size_t>(bytesPerRow - 1), '\xFF');
    }
  return bytes;
}

TEST(Fonts, BothPsfFormatsAreRead) {
  for (const std::string& file : {Psf1(9), Psf2(9, 8), Psf2(9, 10)}) {
    pc::Font font;
    ASSERT_TRUE(pc::ParsePsf(file, 8, font));
    EXPECT_EQ(font.height, 8);
    EXPECT_EQ(font.Glyph(0x41)[0], 0x41);
    EXPECT_EQ(font.Glyph(0xFE)[7], 0xFE);
  }
}

TEST(Fonts, OtherBytesAreRefused) {
  pc::Font font;
  EXPECT_FALSE(pc::ParsePsf("not a font", 8, font));
  EXPECT_FALSE(pc::ParsePsf(Psf1(16).substr(0, 1000), 16, font));
  EXPECT_FALSE(font.Loaded());
  EXPECT_FALSE(pc::LoadFontFile("/nonexistent/font.psf.gz", 16, font));
}

// PSF2's fields are 32 bits: a width of 2^32 - 1 whose bytes a row would
// wrap to 0 in 32 bits, a height beyond an int, no glyph bytes; refused.
TEST(Fonts, HugeFieldsAreRefused) {
  std::string header(32, '\0');
  auto put = [&header](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  put(0, 0x864AB572u);   // magic
  put(8, 32);            // header size
  put(16, 256);          // glyphs
  put(20, 0);            // bytes a glyph
  put(24, 0xFFFFFF00u);  // height
  put(28, 0xFFFFFFFFu);  // width
  pc::Font font;
  EXPECT_FALSE(pc::ParsePsf(header + std::string(64, '\xFF'), 16, font));
  EXPECT_FALSE(font.Loaded());
}

TEST(Fonts, ConsoleFontsAreCodePage437) {
  if (!golden::FontsInstalled()) GTEST_SKIP() << "console fonts (console-data) not installed";
  EXPECT_EQ(pc::TextFont().height, 16);
  EXPECT_EQ(pc::GraphicsFont().height, 8);
  const std::uint8_t* block = pc::TextFont().Glyph(0xDB);  // full block
  for (int y = 0; y < 16; ++y) EXPECT_EQ(block[y], 0xFF);
  const std::uint8_t* blank = pc::GraphicsFont().Glyph(' ');
  for (int y = 0; y < 8; ++y) EXPECT_EQ(blank[y], 0);
}

TEST_F(HeadlessScreen, TextFrameCellsInTheirColours) {
  pc::Color(14 + 16, 1);
  pc::Locate(2, 3);
  pc::Print("\xDB ");
  pc::RgbImage on = pc::FrameImage(pc::TheMachine(), true);
  pc::RgbImage off = pc::FrameImage(pc::TheMachine(), false);
  ASSERT_EQ(on.width, 640);
  ASSERT_EQ(on.height, 400);
  EXPECT_TRUE(pc::HasBlinkingCells(pc::TheMachine()));
  EXPECT_EQ(off.At(16 + 3, 16 + 8), pc::kPcPalette[1]);  // blinking cell in its off phase
  EXPECT_EQ(on.At(24 + 3, 16 + 8), pc::kPcPalette[1]);   // the blank beside it
  EXPECT_EQ(on.At(0, 0), pc::kPcPalette[0]);
  if (golden::FontsInstalled()) {
    EXPECT_EQ(on.At(16 + 3, 16 + 8), pc::kPcPalette[14]);
  }
}

TEST_F(HeadlessScreen, GraphicsFramesAtTheirOwnSize) {
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::SetCgaColors(1, 0);
  pc::PSet(5, 6, 2);
  pc::RgbImage image = pc::FrameImage(pc::TheMachine());
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(image.At(5, 6), pc::kPcPalette[4]);
  EXPECT_EQ(image.At(0, 0), pc::kPcPalette[1]);
  EXPECT_FALSE(pc::HasBlinkingCells(pc::TheMachine()));
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  pc::PSet(639, 199, 1);
  image = pc::FrameImage(pc::TheMachine());
  ASSERT_EQ(image.width, 640);
  EXPECT_EQ(image.At(639, 199), pc::kPcPalette[15]);
}

TEST(Png, RoundTripKeepsEveryPixel) {
  pc::RgbImage image{7, 3, {}};
  for (int i = 0; i < 21; ++i) image.pixels.push_back(static_cast<std::uint32_t>(i * 0x0B1D2F));
  for (auto& p : image.pixels) p &= 0xFFFFFF;
  pc::RgbImage back;
  ASSERT_TRUE(pc::DecodePng(pc::EncodePng(image), back));
  EXPECT_EQ(back, image);
  EXPECT_FALSE(pc::DecodePng("\x89PNG\r\n\x1a\nbroken", back));
  EXPECT_FALSE(pc::DecodePng("", back));
}

}  // namespace
