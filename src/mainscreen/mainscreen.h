// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module BASFUNCT (its screen routines)
// The common screen routines of both programs: the key wait, the warning
// tone, the work area, the message area and key legend, the file-error
// messages and the form field editor. The numbers, dates and error texts
// they share with the report are in values/values.h, included here.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"
#include "values/colors.h"
#include "values/values.h"

namespace mainscreen {

// Screen helpers, in the palette's colours: the work area in Normal, the
// message area in Warning, the key legend in Bold.
std::string WaitKey();
void Beep();
void ClearWorkArea(const values::Palette& colors, int row);
void ShowMessage(const values::Palette& colors, std::string_view first, std::string_view second);
void ShowKeyLegend(const values::Palette& colors, int commit);
// A warning: the tone, and the text on the first line of the message area
// with an empty second line.
void Warn(const values::Palette& colors, std::string_view text);
void ShowFileError(pc::ErrorNumber error);
// A file that could not be opened, read or written: the tone, the error's
// text and the file's name in the message area, until the next key.
void WarnFileError(const values::Palette& colors, pc::ErrorNumber error, std::string_view fileName);

// The form field editor over the field's text on the screen. Field types:
// 0 any character, 1 letters made capitals, 3 only "01234567890.,-+()/:".
// Gives the ending key's code, negated when the field was changed, and the
// field's text. The insert indicator shows in the palette's Bold colours.
struct FieldEdit {
  int exitKey = 0;
  std::string value;
};
FieldEdit EditFields(const values::Palette& colors, int row, int col, int length, int fieldType);

}  // namespace mainscreen
