// SPDX-License-Identifier: GPL-3.0-or-later
// The session journal's readers on a data directory made from the input:
// its parts, split at the marker "\n=====\n", are VTJOURNL.LOG,
// VTRECORD.TBL and the files KN000042.007 and KR000042.007. Whatever the
// bytes, verification finishes with a finding for each problem, closing
// the interrupted sessions leaves none open, and a second closing finds
// nothing more to close.
#include <filesystem>

#include "fuzzsupport.h"
#include "journal/journal.h"
#include "journal/station.h"

namespace {

constexpr std::string_view kMarker = "\n=====\n";
constexpr const char* kFiles[] = {"VTJOURNL.LOG", "VTRECORD.TBL", "KN000042.007", "KR000042.007"};

void CheckFindings(const journal::Verification& v) {
  for (const journal::Finding& f : v.findings)
    fuzz::Require(!f.file.empty() && !f.text.empty(), "a finding without its file or text");
  fuzz::Require(v.ExitStatus() == 0 || v.ExitStatus() == 1, "an exit status other than 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::WorkDirectory();
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  // Each input is a data directory of its own, which the station never saw.
  std::filesystem::remove(journal::StationDirectory() + std::string(journal::kJournalsFileName));
  std::string_view bytes = fuzz::Bytes(data, size);
  for (const char* name : kFiles) {
    const std::size_t at = bytes.find(kMarker);
    fuzz::PutFile(name, bytes.substr(0, at));
    if (at == std::string_view::npos) break;
    bytes.remove_prefix(at + kMarker.size());
  }
  CheckFindings(journal::VerifyDataDirectory(dir));
  if (!journal::CloseInterruptedSessions(dir).ok()) return 0;
  const journal::Verification after = journal::VerifyDataDirectory(dir);
  CheckFindings(after);
  for (const journal::Finding& f : after.findings)
    fuzz::Require(f.kind != journal::Finding::Kind::kStillOpen, "a session left open after closing");
  fuzz::Require(journal::CloseInterruptedSessions(dir).value_or(-1) == 0, "closed twice");
  return 0;
}
