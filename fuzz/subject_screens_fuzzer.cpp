// SPDX-License-Identifier: GPL-3.0-or-later
// The real subject list and entry form over a fuzzed VTSUBJCT.TBL, driven
// by a short fuzzed key script. Whatever the table holds and whatever is
// typed, the screens end (or wait for more keys), and the table afterwards
// is the one given with at most one record rewritten or appended, every
// other byte unchanged; the code of a new subject is three digits.
#include <algorithm>
#include <string>

#include "datafiles/datafiles.h"
#include "fuzzsupport.h"
#include "subjects/subjects.h"

using datafiles::kSessionFileName;
using datafiles::kSessionRecordLength;
using datafiles::kSubjectFileName;
using datafiles::kSubjectRecordLength;
using datafiles::RecordCount;
using datafiles::Settings;
using datafiles::TestKind;
using session::Session;
using subjects::SelectSubject;

namespace {

bool IsDigits(const std::string& code) {
  return code.size() == 3 && code.find_first_not_of("0123456789") == std::string::npos;
}

// The 85-byte record slots that differ between the table before (a short
// last record and the gap before an appended one read as zero bytes) and
// after.
int ChangedRecords(std::string before, std::string_view after) {
  before.resize(std::max(before.size(), after.size()), '\0');
  int changed = 0;
  for (std::size_t at = 0; at < before.size(); at += kSubjectRecordLength)
    if (std::string_view(before).substr(at, kSubjectRecordLength) != after.substr(at, kSubjectRecordLength)) ++changed;
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScreenInput input = fuzz::SplitScreenInput(fuzz::Bytes(data, size));
  if (input.files.empty()) return 0;
  const auto kind = static_cast<TestKind>(1 + static_cast<unsigned char>(input.files[0]) % 4);
  const std::string_view table = input.files.substr(1);
  fuzz::PutFile(std::string(kSubjectFileName), table);
  fuzz::PutFile(std::string(kSessionFileName), std::string(2 * kSessionRecordLength, '\0'));
  const Settings settings = fuzz::StartScreens(input.keys);
  Session session;
  session.trialCount = 10;
  bool chosen = false;
  fuzz::RunScreens([&] { chosen = SelectSubject(settings, kind, session); });
  const pc::Result<std::string> read = pc::ReadWholeFile(fuzz::WorkDirectory() + std::string(kSubjectFileName));
  fuzz::Require(read.ok(), "subject table gone");
  const std::string& after = *read;
  fuzz::Require(after.size() >= table.size(), "subject table shrank");
  fuzz::Require(ChangedRecords(std::string(table), after) <= 1, "more than one record changed");
  const std::size_t appendedEnd =
      static_cast<std::size_t>(RecordCount(static_cast<std::int64_t>(table.size()), kSubjectRecordLength) + 1) *
      kSubjectRecordLength;
  if (chosen && after.size() >= appendedEnd)
    fuzz::Require(IsDigits(session.subjectCode), "a new subject's code is not three digits");
  return 0;
}
