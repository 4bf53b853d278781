// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "platform/graphics.h"
#include "platform/internal/machine.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

constexpr int kPlaces[7][2] = {{0, 0}, {0, 12}, {65, 12}, {127, 12}, {189, 12}, {251, 12}, {165, 110}};

class CardScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetScreenMode(pc::ScreenMode::kCga320);
    pc::SetCgaColors(0, 1);
  }
  static void DrawAllCards() {
    for (int p = 1; p <= 6; ++p) DrawCard(p, p);
  }
  static void WriteNames() {
    const int cols[] = {0, 2, 10, 18, 26, 33};
    for (int k = 1; k <= 5; ++k) {
      pc::Locate(12, cols[k]);
      pc::Print(kCardNames[k]);
    }
  }
  static std::vector<std::uint8_t> Pixels() { return pc::TheMachine().pixels; }
  static int InkIn(int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += pc::Point(x, y) != 0;
    return n;
  }
  pc::Headless h_ = testenv::StartSession();
};

TEST_F(CardScreen, ReferenceCardsAndCardBackAtTheirPlaces) {
  DrawAllCards();
  EXPECT_TRUE(golden::MatchesGolden("cards"));
}

TEST_F(CardScreen, CardsStayInsideTheirFrames) {
  DrawAllCards();
  for (int p = 1; p <= 6; ++p) {
    int x = kPlaces[p][0], y = kPlaces[p][1];
    EXPECT_EQ(pc::Point(x, y), 3);
    EXPECT_EQ(pc::Point(x + 55, y + 65), 3);
    EXPECT_EQ(InkIn(x + 1, y + 1, x + 54, y + 1), 0) << "place " << p;
    EXPECT_EQ(InkIn(x + 1, y + 64, x + 54, y + 64), 0) << "place " << p;
  }
  EXPECT_EQ(InkIn(0, 0, 319, 11), 0);
  EXPECT_EQ(InkIn(0, 78, 319, 109), 0);
}

TEST_F(CardScreen, SymbolsAreFilledSolid) {
  DrawAllCards();
  EXPECT_EQ(pc::Point(0 + 13, 12 + 34), 3);                                 // cross arm
  EXPECT_EQ(pc::Point(0 + 28, 12 + 20), 3);                                 // cross top
  EXPECT_EQ(pc::Point(0 + 15, 12 + 20), 0);                                 // beside the cross
  EXPECT_EQ(pc::Point(65 + 13, 12 + 18), 3);                                // square frame
  EXPECT_EQ(pc::Point(65 + 28, 12 + 33), 0);                                // square hole
  EXPECT_EQ(pc::Point(127 + 20, 12 + 26), 3);                               // upper bar
  EXPECT_EQ(pc::Point(127 + 20, 12 + 32), 0);                               // between the bars
  EXPECT_EQ(pc::Point(189 + 28, 12 + 30), 3);                               // star centre
  EXPECT_EQ(pc::Point(189 + 10, 12 + 45), 0);                               // outside the star
  EXPECT_EQ(pc::Point(251 + 47, 12 + 33), 3);                               // ring
  EXPECT_EQ(pc::Point(251 + 28, 12 + 33), 0);                               // ring hole
  EXPECT_EQ(pc::Point(165 + 4, 110 + 7) + pc::Point(165 + 5, 110 + 7), 3);  // card back checkerboard
}

struct TurtlePath {
  const char* commands;
  int startX, startY, endX, endY;
};

class CardTurtle : public CardScreen, public ::testing::WithParamInterface<TurtlePath> {};

TEST_P(CardTurtle, EndsWhereTheCardNeedsIt) {
  const TurtlePath& t = GetParam();
  pc::PSet(t.startX, t.startY, 0);
  pc::Draw(t.commands);
  EXPECT_EQ(pc::PenX(), t.endX);
  EXPECT_EQ(pc::PenY(), t.endY);
}

// From the frame's end corner (55, 65) of a card at (0, 0).
INSTANTIATE_TEST_SUITE_P(Symbols, CardTurtle,
                         ::testing::Values(TurtlePath{"BM-45,-34d6r15d15r6u15r15u6l15u15l6d15l15", 55, 65, 10, 31},
                                           TurtlePath{"BM-46,-42D6R37U6L37BD12D6R37U6L37", 55, 65, 9, 35},
                                           TurtlePath{"BM-27,-50", 55, 65, 28, 15},
                                           TurtlePath{"M-6,+13 l15 m+13,+7 m-5,+13 m+13,-7 m+13,+7 "
                                                      "m-5,-12m+13,-8l15m-5,-14",
                                                      28, 15, 29, 14}));

TEST_F(CardScreen, CardScreenWithItsTexts) {
  if (!golden::FontsInstalled()) GTEST_SKIP() << "console fonts (console-data) not installed";
  pc::Locate(1, 1);
  pc::Print("VESPRAN TESTER ----");
  pc::Locate(24, 31);
  pc::Print("ESC-Exit");
  DrawAllCards();
  WriteNames();
  pc::Locate(24, 1);
  pc::Print("Trial 1 Card 1 ");
  pc::Locate(1, 21);
  pc::Print("Clairvoyance Test");
  EXPECT_TRUE(golden::MatchesGolden("card_screen"));
}

TEST_F(CardScreen, MarkDrawnAndErased) {
  DrawAllCards();
  WriteNames();
  std::vector<std::uint8_t> before = Pixels();
  MarkCard(3, 3);
  EXPECT_EQ(pc::Point(127 + 1, 12 + 84), 3);
  EXPECT_EQ(pc::Point(127 + 54, 12 + 71), 3);
  if (golden::FontsInstalled()) {
    EXPECT_TRUE(golden::MatchesGolden("mark"));
  }
  MarkCard(3, 0);
  EXPECT_EQ(Pixels(), before);
}

TEST_F(CardScreen, TargetCopiedOntoPlaceSix) {
  DrawAllCards();
  pc::PutBlock(165, 110, pc::GetBlock(189, 12, 189 + 55, 12 + 65));
  for (int y = 0; y < 66; ++y)
    for (int x = 0; x < 56; ++x) ASSERT_EQ(pc::Point(165 + x, 110 + y), pc::Point(189 + x, 12 + y)) << x << "," << y;
  EXPECT_TRUE(golden::MatchesGolden("block_copy"));
}

TEST_F(CardScreen, PictureZeroBlanksTheLowerArea) {
  DrawAllCards();
  pc::Locate(15, 7);
  pc::Print("SELECTING....");
  pc::Locate(17, 1);
  pc::Print("Sorry, No Match.");
  DrawCard(6, 0);
  EXPECT_EQ(InkIn(0, 104, 295, 175), 0);
  EXPECT_EQ(pc::RowText(15), "");
  EXPECT_EQ(pc::RowText(17), "");
  EXPECT_EQ(pc::Point(0, 12), 3);  // the reference cards stay
  DrawCard(6, 6);
  EXPECT_TRUE(golden::MatchesGolden("cards"));
}

}  // namespace
