// SPDX-License-Identifier: GPL-3.0-or-later
// The plot selection's search of a VTRECORD.TBL of 32000 records: opening
// the table, reading it and matching every record, newest first; against
// the plain scan of the same table (the same reads, one byte compared per
// record) as the floor to compare with.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafiles/datafiles.h"
#include "platform/internal/backends/headless.h"
#include "plotselect/plotselect.h"

using datafiles::kRecBeginNotes;
using datafiles::kRecFileName;
using datafiles::kRecSessionNumber;
using datafiles::kRecSubjectName;
using datafiles::kRecTestDate;
using datafiles::kRecTestTime;
using datafiles::kRecTrials;
using datafiles::kTestRecordLength;
using datafiles::PutInt16;
using datafiles::PutText;
using plotselect::FindSessions;
using plotselect::PlotCriteria;
using plotselect::SessionMatches;

namespace {

constexpr int kRecords = 32000;

// Sessions of every kind by 300 subjects over two years.
std::string TableBytes() {
  static const char* kCodes[] = {"CL", "PC", "TL", "KN", "BL"};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kRecords) * kTestRecordLength);
  for (int k = 1; k <= kRecords; ++k) {
    const std::string code = kCodes[k % 5];
    char digits[16], fileCode[8], date[16];
    std::snprintf(digits, sizeof digits, "%06d", k);
    std::snprintf(fileCode, sizeof fileCode, "%03d", k % 300);
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", 1 + k % 12, 1 + k % 28, 1990 + k % 2);
    std::string record(kTestRecordLength, '\0');
    PutText(record, kRecFileName, code + digits + "." + (code == "BL" ? std::string("tbl") : std::string(fileCode)));
    PutText(record, kRecSubjectName, "Subject " + std::string(fileCode));
    PutText(record, kRecSessionNumber, digits);
    PutText(record, kRecTestDate, date);
    PutText(record, kRecTestTime, "10:30");
    PutInt16(record, kRecTrials.offset, 10);
    PutText(record, kRecBeginNotes, "notes");
    bytes += record;
  }
  return bytes;
}

class Table {
 public:
  Table() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesp-scan-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    std::ofstream(name(), std::ios::binary) << TableBytes();
  }
  ~Table() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string name() const { return dir_ + "/VTRECORD.TBL"; }

 private:
  std::string dir_;
};

PlotCriteria Criteria(std::string testCode, std::int32_t beginDate, std::int32_t endDate, std::string fileCode) {
  PlotCriteria criteria;
  criteria.testCode = std::move(testCode);
  criteria.beginDate = beginDate;
  criteria.endDate = endDate;
  criteria.fileCode = std::move(fileCode);
  return criteria;
}

void Scan(benchmark::State& state, const PlotCriteria& criteria) {
  // The scan looks at the backend between blocks, whether to end.
  pc::StartHeadless();
  Table table;
  std::size_t found = 0;
  for (auto _ : state) {
    pc::File file;
    if (file.Open(table.name(), pc::File::Mode::kRandom) != pc::kNoError) {
      state.SkipWithError("the record table does not open");
      break;
    }
    const SessionMatches matches = FindSessions(file, criteria);
    found = matches.lines.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(found);
  state.counters["records"] = kRecords;
}

// One subject's Clairvoyance sessions in one year: every record is read
// and most are turned down.
void BM_ScanOneSubject(benchmark::State& state) { Scan(state, Criteria("CL", 1991001, 1991365, "045")); }
BENCHMARK(BM_ScanOneSubject)->Unit(benchmark::kMillisecond);

// A date range no record falls in: the whole table, no match.
void BM_ScanNoMatch(benchmark::State& state) { Scan(state, Criteria("??", 2000001, 2000365, "")); }
BENCHMARK(BM_ScanNoMatch)->Unit(benchmark::kMillisecond);

// Any session: the search stops at the 200th.
void BM_ScanToTheLimit(benchmark::State& state) { Scan(state, Criteria("??", 0, 99999999, "")); }
BENCHMARK(BM_ScanToTheLimit)->Unit(benchmark::kMillisecond);

// The same table read in the same blocks of 1024 records, newest first,
// each record's first byte looked at.
void BM_PlainScan(benchmark::State& state) {
  Table table;
  std::size_t found = 0;
  constexpr std::int32_t kBlock = 1024;
  std::string block(static_cast<std::size_t>(kBlock) * kTestRecordLength, '\0');
  for (auto _ : state) {
    pc::File file;
    if (file.Open(table.name(), pc::File::Mode::kRandom) != pc::kNoError) {
      state.SkipWithError("the record table does not open");
      break;
    }
    found = 0;
    for (std::int32_t last = kRecords; last >= 1; last -= kBlock) {
      const std::int32_t first = std::max(1, last - kBlock + 1);
      const std::size_t got = file.ReadAt(static_cast<std::int64_t>(first - 1) * kTestRecordLength, block.data(),
                                          static_cast<std::size_t>(last - first + 1) * kTestRecordLength)
                                  .value_or(0);
      for (std::size_t at = 0; at < got; at += kTestRecordLength) found += block[at] == 'Z';
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

}  // namespace
