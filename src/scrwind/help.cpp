#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/files.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

// The first index entry whose key begins with the topic; 0 when none.
int FindTopic(const std::string& topic) {
  for (int k = 1; k <= HelpTopicCount && k <= kHelpIndexSize; ++k) {
    const std::string& key = HelpKey[static_cast<std::size_t>(k)];
    if (key.compare(0, topic.size(), topic) == 0) return k;
  }
  return 0;
}

// Line n of the help text; lines the file does not hold read as blanks.
std::string HelpLine(pc::File& text, std::int32_t n) {
  std::string line(kHelpLineLength, ' ');
  if (!text.IsOpen() || n < 1) return line;
  std::size_t got = 0;
  text.ReadAt(static_cast<std::int64_t>(n - 1) * kHelpLineLength, line.data(), line.size(), got);
  return line;
}

}  // namespace

void ShowHelp(const Palette& colors) {
  ShowMessage(colors, "WORKING....", "");
  const int k = FindTopic(HelpTopic);
  if (k == 0) {
    Warn(colors, "No Help Available.");
    return;
  }
  // Read only, so that help copies installed read-only still open.
  pc::File text;
  text.Open(HelpDirectory + std::string(kHelpTextName), pc::File::Mode::kRead);
  std::vector<std::string> lines(1);
  const std::array<std::int32_t, 3>& range = HelpRange[static_cast<std::size_t>(k)];
  for (std::int64_t n = range[1]; n <= range[2] && lines.size() <= kMaxHelpTopicLines; ++n)
    lines.push_back(HelpLine(text, static_cast<std::int32_t>(n)));
  text.Close();
  BrowseList(colors, 5, static_cast<int>(lines.size()) - 1, lines);
}
