// SPDX-License-Identifier: GPL-3.0-or-later
#include "subjects/forms.h"

#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using mainscreen::Beep;
using mainscreen::EditFields;
using mainscreen::FieldEdit;
using mainscreen::ShowMessage;
using values::ColorPair;
using values::Palette;

namespace subjects {

namespace forms {

Edited Edit(const Palette& colors, const Field& field) {
  const FieldEdit edit = EditFields(colors, field.row, field.col, field.length, field.type);
  const bool changed = edit.exitKey < 0;
  return {edit.value, changed ? -edit.exitKey : edit.exitKey, changed};
}

void Refuse(const Palette& colors, const Refusal& refusal) {
  Beep();
  ShowMessage(colors, refusal.first, refusal.second);
}

int NextField(int current, int key, int count) {
  if (key == pc::kUp) return (current + count - 1) % count;
  return (current + 1) % count;
}

void PrintAt(int row, int col, std::string_view text, ColorPair colours) {
  pc::Color(colours.fg, colours.bg);
  pc::Locate(row, col);
  pc::Print(text);
}

}  // namespace forms

}  // namespace subjects
