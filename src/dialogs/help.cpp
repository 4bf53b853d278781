// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/files.h"

using datafiles::HelpIndexEntry;
using datafiles::kHelpLineLength;
using datafiles::kHelpTextName;
using datafiles::kMaxHelpTopicLines;
using mainscreen::ShowMessage;
using mainscreen::Warn;
using values::Palette;

namespace dialogs {

namespace {

std::string& Topic() {
  static std::string topic;
  return topic;
}

// The first index entry whose key begins with the topic; null when none.
const HelpIndexEntry* FindTopic(const HelpIndex& index, std::string_view topic) {
  for (const HelpIndexEntry& entry : index.entries)
    if (std::string_view(entry.key).substr(0, topic.size()) == topic) return &entry;
  return nullptr;
}

// Line n of the help text; lines the file does not hold read as blanks.
std::string HelpLine(pc::File& text, std::int32_t n) {
  std::string line(kHelpLineLength, ' ');
  if (!text.IsOpen() || n < 1) return line;
  // A read that fails leaves what it read; the rest stays blank.
  static_cast<void>(text.ReadAt(static_cast<std::int64_t>(n - 1) * kHelpLineLength, line.data(), line.size()));
  return line;
}

}  // namespace

HelpTopic::HelpTopic(std::string_view topic) : previous_(std::exchange(Topic(), std::string(topic))) {}

HelpTopic::~HelpTopic() { Topic() = std::move(previous_); }

const std::string& CurrentHelpTopic() { return Topic(); }

void ShowHelp(const Palette& colors, const HelpIndex& index, std::string_view topic) {
  ShowMessage(colors, "WORKING....", "");
  const HelpIndexEntry* entry = FindTopic(index, topic);
  if (!entry) {
    Warn(colors, "No Help Available.");
    return;
  }
  // Read only, so that help copies installed read-only still open. A text
  // that does not open shows as blank lines.
  pc::File text;
  static_cast<void>(text.Open(index.directory + std::string(kHelpTextName), pc::File::Mode::kRead));
  std::vector<std::string> lines(1);
  for (std::int64_t n = entry->first; n <= entry->last && lines.size() <= kMaxHelpTopicLines; ++n)
    lines.push_back(HelpLine(text, static_cast<std::int32_t>(n)));
  text.Close();
  BrowseList(colors, 5, static_cast<int>(lines.size()) - 1, lines);
}

}  // namespace dialogs
