// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "mainscreen/mainscreen.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"

using values::ErrorText;
using values::kBold;
using values::kNormal;
using values::kWarning;
using values::Palette;

namespace mainscreen {

std::string WaitKey() {
  for (;;) {
    std::string key = pc::InKey();
    if (!key.empty()) return key;
    pc::WaitForKeyOrTimeout(250);
  }
}

// C two octaves above middle C, a sixteenth note at 255 quarter notes a
// minute (about 59 ms, sounding for the first seven eighths).
void Beep() { pc::Tone(1047, 51); }

void ClearWorkArea(const Palette& colors, int row) {
  pc::Color(colors[kNormal].fg, colors[kNormal].bg);
  const std::string blanks(80, ' ');
  for (int r = row - 1; r <= 19; ++r) {
    pc::Locate(r, 1);
    pc::Print(blanks);
  }
}

void ShowMessage(const Palette& colors, std::string_view first, std::string_view second) {
  pc::Color(colors[kWarning].fg, colors[kWarning].bg);
  const std::string blanks(77, ' ');
  pc::Locate(21, 3);
  pc::Print(blanks);
  pc::Locate(22, 3);
  pc::Print(blanks);
  pc::Locate(21, 3);
  pc::Print(first);
  pc::Locate(22, 3);
  pc::Print(second);
}

void Warn(const Palette& colors, std::string_view text) {
  Beep();
  ShowMessage(colors, text, "");
}

void ShowKeyLegend(const Palette& colors, int commit) {
  pc::Color(colors[kBold].fg, colors[kBold].bg);
  pc::Locate(24, 1);
  pc::Print("F1 - Help");
  pc::Print(std::string(60, ' '));
  pc::Print("ESC - Quit ");
  if (commit != 0) {
    pc::Locate(24, 12);
    pc::Print("F3 - Commit");
  }
}

void WarnFileError(const Palette& colors, pc::ErrorNumber error, std::string_view fileName) {
  // The error table has no text for some numbers the file layer reports,
  // the commonest being 76 (a directory that does not exist).
  std::string text = ErrorText(error);
  if (text == " ") text = error == pc::kPathNotFound ? "Path not found" : "Error " + std::to_string(error);
  Beep();
  ShowMessage(colors, text, fileName);
  WaitKey();
}

void ShowFileError(pc::ErrorNumber error) {
  pc::Print(ErrorText(error));
  pc::NewLine();
}

}  // namespace mainscreen
