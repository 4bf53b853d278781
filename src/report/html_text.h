// SPDX-License-Identifier: GPL-3.0-or-later
// Text pieces of the HTML report: markup escaping, safe file names and the
// way figures are written. Shared by the pages and the SVG plots.
#pragma once

#include <string>
#include <string_view>

namespace report {

// Text made safe for HTML5 and XML, in element content and in quoted
// attributes alike: & < > " ' become references; C0 controls (other than tab,
// line feed and carriage return), DEL, the C1 controls and bytes that are not
// valid UTF-8 become U+FFFD, since no page may carry them.
std::string EscapeMarkup(std::string_view text);

// A file-name piece made only of a-z, 0-9 and single hyphens (at most 32
// characters, no leading or trailing hyphen), whatever the text holds. Two
// different texts may give the same piece: callers add a number of their own.
std::string FileNamePiece(std::string_view text);

// How a figure of the report is written in a page.
enum class Figure {
  kCount,        // whole number: 1234
  kProbability,  // p value: 0.0468, 3.21e-07
  kDecimal,      // z, effect size, pi, hit rate: 2.000
  kBayesFactor,  // three significant digits: 1.31, 2.46e+05
  kShort,        // deviations and sums: at most three decimals, none that are 0: 2, -3.5
};

// The figure as text, "." as decimal point in every locale.
std::string FormatFigure(double value, Figure figure);
// A figure of the typed report: the same, with "–" for NaN and infinities
// (which the JSON document holds as null).
std::string ReportFigure(double value, Figure figure);

}  // namespace report
