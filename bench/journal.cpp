// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the session journal of a data directory as the tester does at
// every start (closing the sessions a station left open) and as the report
// does: journals of 1000 and of 32000 closed sessions, two entries each,
// as sessions write them. The peer reads the same file and splits it into
// lines, the least any reader of the journal does.
#include "journal/journal.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

// A data directory whose journal holds `sessions` closed sessions, each
// written by a real session (the station's key announced once, before the
// first), with a station directory of its own beside it.
class JournalDirectory {
 public:
  explicit JournalDirectory(int sessions) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesp-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
    station_ = pattern + "-station";
    ::setenv("XDG_CONFIG_HOME", station_.c_str(), 1);
    for (int k = 1; k <= sessions; ++k) Session(k);
  }
  ~JournalDirectory() {
    std::filesystem::remove_all(path_);
    std::filesystem::remove_all(station_);
  }
  const std::string& path() const { return path_; }

 private:
  void Session(int k) const {
    journal::Opening o{"CL",
                       "001",
                       "ANN EXAMPLE",
                       static_cast<std::int16_t>(k % 32000),
                       k,
                       "CL" + std::to_string(100000 + k).substr(0, 6) + ".001",
                       "",
                       "",
                       40,
                       0,
                       "classic",
                       "",
                       "",
                       ""};
    pc::File trial;
    if (trial.Open(path_ + o.trialFile, pc::File::Mode::kCreate) != 0) std::abort();
    journal::Writer writer;
    if (writer.Open(path_, o) != 0) std::abort();
    journal::Closing c;
    c.done = 40;
    c.hits = 203;
    if (writer.Close(c) != 0) std::abort();
  }
  std::string path_;
  std::string station_;
};

void BM_CloseInterruptedSessions(benchmark::State& state) {
  const JournalDirectory dir(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (journal::CloseInterruptedSessions(dir.path()).value_or(-1) != 0) std::abort();
  }
}
BENCHMARK(BM_CloseInterruptedSessions)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state) {
  const JournalDirectory dir(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const pc::Result<std::vector<journal::Line>> lines = journal::ReadLines(dir.path());
    if (!lines) std::abort();
    benchmark::DoNotOptimize(lines->data());
  }
}
BENCHMARK(BM_ReadLines)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
