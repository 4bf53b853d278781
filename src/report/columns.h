// SPDX-License-Identifier: GPL-3.0-or-later
// The columns of the report's tables, each named once: its header in the
// pages, its key in the JSON and CSV outputs, how its figure is written and
// the value it takes of the typed report. The pages build their header rows
// and their cells from the same list, and the CSV takes the columns it
// shares with them from it too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "report/analysis.h"
#include "report/html_text.h"

namespace report {

// A cell's value: a count, a figure (NaN or infinity: none, as the JSON's
// null) or a text of the data.
using CellValue = std::variant<std::int64_t, double, std::string>;

// How a page shows a cell.
enum class CellKind {
  kText,      // the text, escaped
  kNumber,    // the figure, or the text, right-aligned
  kLink,      // the text, escaped, as a link to the row's page
  kWarnings,  // a count of warnings, marked when there are any
};

template <class Item>
struct Column {
  const char* header;
  const char* key;
  Figure figure = Figure::kCount;
  CellKind kind = CellKind::kNumber;
  CellValue (*value)(const Item&) = nullptr;
  const char* cardsHeader = nullptr;  // the header in the pages of a card test, where it differs
};

// The value as a page writes it: counts whole, figures as their Figure
// says (an en dash for none), texts as they are (not yet escaped).
std::string CellText(const CellValue& value, Figure figure);

// One set of 25 cards or one trial of flips, in trials.csv and on a
// session's page ("target" on the page of a psychokinesis session only).
std::span<const Column<TrialPoint>> TrialColumns();

// The target's text of a psychokinesis trial ("HIGH", "LOW"), else "".
std::string TargetText(const TrialPoint& trial);

}  // namespace report
