// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces shared by the subject entry form and the setup screen.
#pragma once

#include <string>
#include <string_view>

#include "values/colors.h"

namespace subjects::forms {

struct Field {
  int row, col, length, type;
};

// The two message lines that explain a refused value.
struct Refusal {
  std::string_view first, second;
};

// Refuses a value: the tone and the refusal's lines in the message area.
void Refuse(const values::Palette& colors, const Refusal& refusal);

// One field edited: its value, the magnitude of the exit key, and whether
// the field was changed (the editor's negative exit key).
struct Edited {
  std::string value;
  int key = 0;
  bool changed = false;
};
Edited Edit(const values::Palette& colors, const Field& field);

// The field after an edit ended with key: Up goes back, every other key
// on, the fields forming a ring of count.
int NextField(int current, int key, int count);

void PrintAt(int row, int col, std::string_view text, values::ColorPair colours);

}  // namespace subjects::forms
