// SPDX-License-Identifier: GPL-3.0-or-later
// Builds VESPRAN.HLP and VESPRAN.INX from the readable help source.
//
// The source is a text file of topics. A line "@ NAME" starts the topic
// NAME (its index key, at most 20 characters); the lines after it, up to
// the next "@ " line, are the topic's help lines, at most 70 characters
// each and at most 100 lines a topic. Topics are indexed in source order,
// so a name must come before the longer names that begin with it.
//
// Usage: helpbuild SOURCE OUTPUT-DIRECTORY
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kKeyWidth = 20;

struct Topic {
  std::string name;
  std::vector<std::string> lines;
};

bool Fail(const std::string& message) {
  std::cerr << "helpbuild: " << message << "\n";
  return false;
}

bool ReadTopics(const std::string& sourceName, std::vector<Topic>& topics) {
  std::ifstream source(sourceName);
  if (!source) return Fail("cannot read " + sourceName);
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = sourceName + ":" + std::to_string(number) + ": ";
    if (line.rfind("@ ", 0) == 0) {
      topics.push_back({line.substr(2), {}});
      if (topics.back().name.size() > kKeyWidth) return Fail(where + "topic name longer than 20 characters");
    } else if (topics.empty()) {
      return Fail(where + "text before the first topic");
    } else if (line.size() > static_cast<std::size_t>(kHelpLineLength)) {
      return Fail(where + "line longer than 70 characters");
    } else {
      topics.back().lines.push_back(line);
    }
  }
  return true;
}

// Each topic must be the first one its name finds, as the help viewer looks
// topics up by the first key that begins with the name.
bool CheckTopics(const std::vector<Topic>& topics) {
  if (topics.empty()) return Fail("no topics");
  if (topics.size() > static_cast<std::size_t>(kMaxHelpTopics)) return Fail("more than 50 topics");
  for (std::size_t k = 0; k < topics.size(); ++k) {
    const Topic& topic = topics[k];
    if (topic.lines.size() > static_cast<std::size_t>(kMaxHelpTopicLines))
      return Fail("topic " + topic.name + " has more than 100 lines");
    for (std::size_t earlier = 0; earlier < k; ++earlier)
      if (topics[earlier].name.rfind(topic.name, 0) == 0)
        return Fail("topic " + topic.name + " is hidden by the earlier " + topics[earlier].name);
  }
  return true;
}

bool WriteFile(const std::string& name, const std::string& bytes) {
  pc::File file;
  if (file.Open(name, pc::File::Mode::kCreate) != 0 || file.Write(bytes) != 0) return Fail("cannot write " + name);
  return true;
}

bool WriteHelpFiles(const std::vector<Topic>& topics, const std::string& dir) {
  std::string text, index;
  std::int32_t next = 1;
  for (const Topic& topic : topics) {
    const auto count = static_cast<std::int32_t>(topic.lines.size());
    index += HelpIndexRecord(topic.name, next, next + count - 1);
    for (const std::string& line : topic.lines) text += HelpLineRecord(line);
    next += count;
  }
  return WriteFile(dir + "/" + std::string(kHelpTextName), text) &&
         WriteFile(dir + "/" + std::string(kHelpIndexName), index);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: helpbuild SOURCE OUTPUT-DIRECTORY\n";
    return 2;
  }
  std::vector<Topic> topics;
  bool ok = ReadTopics(argv[1], topics) && CheckTopics(topics) && WriteHelpFiles(topics, argv[2]);
  return ok ? 0 : 1;
}
