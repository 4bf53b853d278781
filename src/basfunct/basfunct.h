// The common routines of both programs: the key wait, the warning tone, the
// work area, the message area and key legend, error texts, number texts,
// the form field editor, dates and the random-number generator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "basfunct/colors.h"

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
const char* ErrorText(int error);
// A file that could not be opened, read or written: the tone, the error's
// text and the file's name in the message area, until the next key.
void WarnFileError(const Palette& colors, int error, std::string_view fileName);

// The text without blanks at either end.
std::string Trim(std::string_view text);
// A directory text as both programs complete it: trimmed; a text that is
// not empty and does not end in "\" gets one ("DATA/" too, read as
// "DATA//" on this system, which is the same directory).
// Empty stays empty: the current directory.
std::string CompleteDirectory(std::string_view text);
// False for a directory text the setup file cannot give back as it was: one
// with a comma (the reader ends a text item there) or one that begins with
// a double quote.
bool SetupFileCanHold(std::string_view directory);

// Number text: the sign position (a blank or "-"), the digits, one blank.
std::string NumberText(long long n);
// Rounds to the nearest integer, an exact half to the even neighbour.
long long RoundHalfEven(double value);
// Reading a number from text: leading blanks skipped, then the longest
// prefix that forms a decimal number (sign, digits, one point); 0 if none.
double ReadNumberPrefix(std::string_view text);
// The numeric reading of a field: blanks, tabs and line feeds ignored
// wherever they stand, then the longest leading decimal number; 0 if none.
double FieldValue(std::string_view text);

// The form field editor. Field types: 0 any character, 1 letters made
// capitals, 3 only "01234567890.,-+()/:". exitKey gets the ending key's
// code, negated when the field was changed; value the field's text. The
// insert indicator shows in the palette's Bold colours.
void EditFields(const Palette& colors, int row, int col, int length, int fieldType, int& exitKey, std::string& value);

// Dates: day numbers are year * 1000 + day of the year.
std::int32_t DateToNumber(std::string_view text);
// True for a real calendar date typed as month, day and year separated by
// "-" or "/" (blanks around it allowed), a year below 100 meaning 1900 and
// on, years up to 9999: 02-29-1992 and 12/25/90 are dates, 13-45-2026,
// 02-29-1990 and 12-25 are not.
bool IsCalendarDate(std::string_view text);
std::string NumberToDate(std::int32_t dayNumber);
std::int16_t DayOfYear(std::int16_t month, std::int16_t day, std::int16_t year);
bool IsLeapYear(std::int16_t year);
std::string DayToDate(std::int16_t dayOfYear, std::int16_t year);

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
