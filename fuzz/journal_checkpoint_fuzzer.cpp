// SPDX-License-Identifier: GPL-3.0-or-later
// The start's reading of the journal from its checkpoint against the
// reading of the whole journal. The input's parts, split at the marker
// "\n=====\n", are a journal, the lines appended to it after a first start
// (which leaves its checkpoint) and the bytes of a checkpoint file put in
// place of that one when the part is there. Whatever the bytes, the second
// start closes the same sessions, in the same order, as a start that finds
// no checkpoint and reads the whole journal.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "journal/journal.h"

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kMarker = "\n=====\n";

std::string Read(const std::string& name) { return pc::ReadWholeFile(name).value_or(std::string()); }

void Write(const std::string& name, std::string_view bytes) {
  pc::File file;
  if (file.Open(name, pc::File::Mode::kCreate) == pc::kNoError && !bytes.empty()) file.Write(bytes);
}

// The record and trial data file of each closing written past `from` (the
// line end that ends a torn last line, and the station's key entry, aside).
std::vector<std::string> ClosingsAfter(const std::string& journal, std::size_t from) {
  std::vector<std::string> closings;
  std::size_t start = from;
  for (std::size_t end = journal.find('\n', start); end != std::string::npos; end = journal.find('\n', start)) {
    if (end == from) {
      start = end + 1;
      continue;
    }
    const nlohmann::json j = nlohmann::json::parse(journal.substr(start, end - start), nullptr, false);
    fuzz::Require(j.is_object() && (j.value("entry", "") == "close" || j.value("entry", "") == "key"),
                  "a start wrote a line that is no closing or key entry");
    if (j.value("entry", "") == "close") closings.push_back(j["record"].dump() + " " + j["trialFile"].dump());
    start = end + 1;
  }
  return closings;
}

// Closes the interrupted sessions of dir; the closings written.
std::vector<std::string> Start(const std::string& dir) {
  const std::size_t before = Read(dir + "VTJOURNL.LOG").size();
  const pc::Result<int> closed = journal::CloseInterruptedSessions(dir);
  if (!closed) return {"failed"};
  const std::vector<std::string> closings = ClosingsAfter(Read(dir + "VTJOURNL.LOG"), before);
  fuzz::Require(closings.size() == static_cast<std::size_t>(*closed), "closings counted wrong");
  return closings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& work = fuzz::WorkDirectory();
  const std::string checked = work + "checked/", whole = work + "whole/";
  for (const std::string& dir : {checked, whole}) {
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
  std::string_view bytes = fuzz::Bytes(data, size);
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const std::size_t at = bytes.find(kMarker);
    part = bytes.substr(0, at);
    bytes = at == std::string_view::npos ? std::string_view() : bytes.substr(at + kMarker.size());
  }
  Write(checked + "VTJOURNL.LOG", parts[0]);
  Start(checked);
  const std::string journal = Read(checked + "VTJOURNL.LOG") + std::string(parts[1]);
  Write(checked + "VTJOURNL.LOG", journal);
  Write(whole + "VTJOURNL.LOG", journal);
  if (!parts[2].empty()) Write(checked + "VTJOURNL.CHK", parts[2]);
  fuzz::Require(Start(checked) == Start(whole), "the checkpoint's reading closed other sessions than a full reading");
  return 0;
}
