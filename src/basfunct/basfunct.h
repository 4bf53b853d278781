// SPDX-License-Identifier: GPL-3.0-or-later
// The common routines of both programs: the key wait, the warning tone, the
// work area, the message area and key legend, the form field editor and
// the random-number generator. The numbers, dates and error texts they
// share with the report are in values/values.h, included here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/colors.h"
#include "values/values.h"

// Screen helpers, in the palette's colours: the work area in Normal, the
// message area in Warning, the key legend in Bold.
std::string WaitKey();
void Beep();
void ClearWorkArea(const Palette& colors, int row);
void ShowMessage(const Palette& colors, std::string_view first, std::string_view second);
void ShowKeyLegend(const Palette& colors, int commit);
// A warning: the tone, and the text on the first line of the message area
// with an empty second line.
void Warn(const Palette& colors, std::string_view text);
void ShowFileError(int error);
// A file that could not be opened, read or written: the tone, the error's
// text and the file's name in the message area, until the next key.
void WarnFileError(const Palette& colors, int error, std::string_view fileName);

// The form field editor over the field's text on the screen. Field types:
// 0 any character, 1 letters made capitals, 3 only "01234567890.,-+()/:".
// Gives the ending key's code, negated when the field was changed, and the
// field's text. The insert indicator shows in the palette's Bold colours.
struct FieldEdit {
  int exitKey = 0;
  std::string value;
};
FieldEdit EditFields(const Palette& colors, int row, int col, int length, int fieldType);

// One step of the Wichmann-Hill generator on the caller's seeds.
void NextRandom(std::int32_t& seed1, std::int32_t& seed2, std::int32_t& seed3, float& u);
// The text form of a single-precision number: a blank (or "-"), at most 7
// significant digits, no trailing zeros, no zero before the point.
std::string SingleText(float value);
// A coin flip as the psychokinesis test and the baseline run draw it.
inline int FlipCoin(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3) {
  float u;
  NextRandom(s1, s2, s3, u);
  return u > 0.499999f ? 1 : -1;
}

// The generator of one drawer: its three seeds, and the seeds it took from
// the clock last, so that reseeding faster than the clock moves still gives
// a fresh state.
class RandomGenerator {
 public:
  using Seeds = std::array<std::int32_t, 3>;

  RandomGenerator() = default;
  explicit RandomGenerator(const Seeds& seeds) : seeds_(seeds) {}

  // Seeds from the clock and the date. When they are the ones taken last,
  // they are taken again every 10 ms, at most 20 times, until they differ.
  void SeedRandom();
  float NextRandom();
  int FlipCoin();
  // n coin flips in a row (+1 or -1 each), exactly as n calls of FlipCoin
  // would draw them, many times faster.
  void FlipCoins(std::int8_t* flips, std::int32_t n);
  // n flips in a row into masks (the layout of basfunct/flips.h), the way
  // of the fastest kernel this processor runs.
  void FlipMasks(std::uint64_t* masks, std::int64_t n);
  // The sum of n flips (+1 and -1) in a row.
  std::int64_t FlipSum(std::int64_t n);
  const Seeds& seeds() const { return seeds_; }

 private:
  Seeds seeds_{};
  std::optional<Seeds> lastFromClock_;
};
