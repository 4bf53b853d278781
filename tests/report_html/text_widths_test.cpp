// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' text widths from DejaVu Sans's advance widths (the builds
// without cairo lay out their plots with them) against cairo's measure of
// the same text, which lays out the plots elsewhere.
#include "report/text_widths.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

double CairoWidth(const std::string& text, double size, bool bold) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return extents.x_advance;
}

TEST(TextWidths, FollowCairosMeasureWithinAFewPixels) {
  const std::string texts[] = {
      "Cumulative deviation (hits above chance)",
      "M\xC3\x9CLLER J\xC3\x96RG, CL, Clairvoyance Test",  // letters of code page 437 in UTF-8
      "pointwise 95 % envelope",
      "simultaneous 5 % boundary",
      "1990-05-03 to 1991-12-31",
      "WWWWWWWWWW",
      "iiiiiiiiii",
      "\xE2\x80\xA6",
  };
  for (const std::string& text : texts) {
    for (const double size : {7.0, 9.0, 11.0, 12.0, 14.0, 16.0}) {
      for (const bool bold : {false, true}) {
        const double cairo = CairoWidth(text, size, bold);
        // Hinting moves a glyph's advance by a pixel at some sizes.
        EXPECT_NEAR(report::TextWidth(text, size, bold), cairo, std::max(3.0, 0.04 * cairo))
            << text << " at " << size << (bold ? " bold" : "");
      }
    }
  }
}

TEST(TextWidths, AnUnknownCharacterIsGivenAnAverageWidth) {
  // U+4E00 is not in the table: it counts as an "n".
  EXPECT_EQ(report::TextWidth("\xE4\xB8\x80", 12, false), report::TextWidth("n", 12, false));
  EXPECT_EQ(report::TextWidth("", 12, false), 0);
  // Each character's advance is rounded to a whole pixel.
  const double one = report::TextWidth("a", 11, false);
  EXPECT_EQ(one, std::round(one));
  EXPECT_EQ(report::TextWidth("aaaa", 11, false), 4 * one);
}

}  // namespace
