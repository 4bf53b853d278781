#include "subject/forms.h"

#include "basfunct/basfunct.h"
#include "platform/screen.h"

namespace forms {

void Edit(const Field& field, int& key, bool& changed, std::string& value) {
  int exitKey = 0;
  EditFields(field.row, field.col, field.length, field.type, exitKey, value);
  changed = exitKey < 0;
  key = changed ? -exitKey : exitKey;
}

void Refuse(const Refusal& refusal) {
  Beep();
  ShowMessage(refusal.first, refusal.second);
}

int NextField(int current, int key, int count) {
  if (key == kUp) return (current + count - 1) % count;
  return (current + 1) % count;
}

void PrintAt(int row, int col, std::string_view text, ColorPair colours) {
  pc::Color(colours.fg, colours.bg);
  pc::Locate(row, col);
  pc::Print(text);
}

std::string Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace forms
