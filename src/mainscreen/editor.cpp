// SPDX-License-Identifier: GPL-3.0-or-later
// The form field editor: edits one field in place on the text screen.
//
// Extended keys outside the editor's vocabulary (End, F11, F12, the shifted,
// control and alt combinations) are refused with the warning tone and leave
// the field as it is.
#include <string>
#include <string_view>

#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr std::string_view kNumberCharacters = "01234567890.,-+()/:";
constexpr int kIndicatorRow = 24;
constexpr int kIndicatorCol = 64;
constexpr int kCursorBackground = 3;
constexpr int kInsertCursorFg = 19;
constexpr int kInsertCursorBg = 0;

struct Field {
  int row, col, length, type;
  int fg, bg;           // the field's own colours
  ColorPair indicator;  // the insert indicator's
  int cursor;           // screen column of the cursor
  bool insert = false;
  bool touched = false;
  bool changed = false;

  int Last() const { return col + length - 1; }
  bool CursorInField() const { return cursor <= Last(); }
};

void PutCell(int row, int col, int ch, int fg, int bg) {
  pc::Color(fg, bg);
  pc::Locate(row, col);
  pc::Print(std::string(1, static_cast<char>(ch)));
}

std::string ReadCells(int row, int col, int length) {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(pc::ScreenChar(row, c));
  return text;
}

void PrintAt(int row, int col, std::string_view text, int fg, int bg) {
  pc::Color(fg, bg);
  pc::Locate(row, col);
  pc::Print(text);
}

// Editing colours: the field shown in reverse.
int EditFg(const Field& f) { return f.bg; }
int EditBg(const Field& f) { return f.fg; }

void DrawCursor(const Field& f) {
  if (!f.CursorInField()) return;
  int ch = pc::ScreenChar(f.row, f.cursor);
  if (f.insert) {
    PutCell(f.row, f.cursor, ch, kInsertCursorFg, kInsertCursorBg);
  } else {
    PutCell(f.row, f.cursor, ch, f.bg, kCursorBackground);
  }
}

void HideCursor(const Field& f) {
  if (!f.CursorInField()) return;
  PutCell(f.row, f.cursor, pc::ScreenChar(f.row, f.cursor), EditFg(f), EditBg(f));
}

void ShowInsertIndicator(const Field& f, bool on) {
  if (on) {
    PrintAt(kIndicatorRow, kIndicatorCol, " INS ", f.indicator.bg + 16, f.indicator.fg);
  } else {
    PrintAt(kIndicatorRow, kIndicatorCol, "     ", f.indicator.fg, f.indicator.bg);
  }
}

void MoveCursor(Field& f, int step) {
  f.touched = true;
  bool atEdge = step < 0 ? f.cursor <= f.col : f.cursor >= f.Last();
  if (atEdge) {
    Beep();
    return;
  }
  HideCursor(f);
  f.cursor += step;
  DrawCursor(f);
}

void ToggleInsert(Field& f) {
  f.insert = !f.insert;
  ShowInsertIndicator(f, f.insert);
  DrawCursor(f);
}

// Shifts the characters right of the cursor one cell left and blanks the
// last cell.
void DeleteAtCursor(Field& f) {
  if (f.CursorInField()) {
    std::string rest = ReadCells(f.row, f.cursor + 1, f.Last() - f.cursor) + ' ';
    PrintAt(f.row, f.cursor, rest, EditFg(f), EditBg(f));
  }
  DrawCursor(f);
  f.changed = true;
}

void Backspace(Field& f) {
  if (f.cursor <= f.col) {
    Beep();
    return;
  }
  HideCursor(f);
  --f.cursor;
  DeleteAtCursor(f);
}

void TypeCharacter(Field& f, char ch) {
  if (f.type == 3 && kNumberCharacters.find(ch) == std::string_view::npos) {
    Beep();
    return;
  }
  if (f.type == 3 && !f.touched) {
    PrintAt(f.row, f.col, std::string(f.length, ' '), EditFg(f), EditBg(f));
    f.touched = true;
  }
  if (!f.CursorInField()) {
    Beep();
    return;
  }
  HideCursor(f);
  if (f.insert && f.cursor < f.Last()) {
    std::string moved = ReadCells(f.row, f.cursor, f.Last() - f.cursor);
    PrintAt(f.row, f.cursor + 1, moved, EditFg(f), EditBg(f));
  }
  PrintAt(f.row, f.cursor, std::string(1, ch), EditFg(f), EditBg(f));
  if (f.cursor < f.Last()) ++f.cursor;
  f.changed = true;
  DrawCursor(f);
}

bool IsExitCode(bool extended, int code) {
  if (!extended) return code == pc::kEnter || code == pc::kEsc || code == pc::kTab;
  switch (code) {
    case pc::kHome:
    case pc::kUp:
    case pc::kPgUp:
    case pc::kDown:
    case pc::kPgDn: return true;
    default: return code >= pc::kF1 && code <= pc::kF10;
  }
}

void ActOnExtendedKey(Field& f, int code) {
  switch (code) {
    case pc::kLeft: MoveCursor(f, -1); break;
    case pc::kRight: MoveCursor(f, +1); break;
    case pc::kIns: ToggleInsert(f); break;
    case pc::kDel: DeleteAtCursor(f); break;
    default: Beep(); break;
  }
}

char Capital(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Reads keys until an exit key arrives; returns its code.
int EditUntilExit(Field& f) {
  for (;;) {
    std::string key = WaitKey();
    bool extended = pc::IsExtendedKey(key);
    char ch = extended ? key[1] : key[0];
    if (!extended && f.type == 1) ch = Capital(ch);
    int code = static_cast<unsigned char>(ch);
    if (IsExitCode(extended, code)) return code;
    if (extended) {
      ActOnExtendedKey(f, code);
    } else if (code == pc::kBackspace) {
      Backspace(f);
    } else {
      TypeCharacter(f, ch);
    }
  }
}

}  // namespace

FieldEdit EditFields(const Palette& colors, int row, int col, int length, int fieldType) {
  int attr = pc::ScreenAttr(row, col);
  Field f{row, col, length, fieldType, attr % 16, (attr / 16) % 16, colors[kBold], col};
  PrintAt(row, col, ReadCells(row, col, length), EditFg(f), EditBg(f));
  DrawCursor(f);

  int code = EditUntilExit(f);

  ShowInsertIndicator(f, false);
  FieldEdit edit{f.changed ? -code : code, ReadCells(row, col, length)};
  PrintAt(row, col, edit.value, f.fg, f.bg);
  return edit;
}
