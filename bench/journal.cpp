// Reading the session journal of a data directory as the tester does at
// every start (closing the sessions a station left open) and as the report
// does: journals of 1000 and of 32000 closed sessions, two entries each,
// as a session writes them. The peer reads the same file and splits it into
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

// A data directory whose journal holds `sessions` closed sessions: the
// entries of one real session, repeated with each session's own record
// number and file name.
class JournalDirectory {
 public:
  explicit JournalDirectory(int sessions) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesp-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
    std::string journal;
    for (int k = 1; k <= sessions; ++k) journal += Entries(k);
    pc::File file;
    if (file.Open(path_ + std::string(journal::kJournalFileName), pc::File::Mode::kCreate) != 0 ||
        file.Write(journal) != 0)
      std::abort();
  }
  ~JournalDirectory() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  // The two entries of session k, written by a real session in a scratch
  // directory.
  std::string Entries(int k) const {
    const std::string scratch = path_ + "scratch/";
    std::filesystem::create_directory(scratch);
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
                       ""};
    pc::File trial;
    if (trial.Open(scratch + o.trialFile, pc::File::Mode::kCreate) != 0) std::abort();
    journal::Writer writer;
    if (writer.Open(scratch, o) != 0) std::abort();
    journal::Closing c;
    c.done = 40;
    c.hits = 203;
    if (writer.Close(c) != 0) std::abort();
    std::string lines;
    if (pc::ReadWholeFile(scratch + std::string(journal::kJournalFileName), lines) != 0) std::abort();
    std::filesystem::remove_all(scratch);
    return lines;
  }
  std::string path_;
};

void BM_CloseInterruptedSessions(benchmark::State& state) {
  const JournalDirectory dir(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int closed = 0;
    if (journal::CloseInterruptedSessions(dir.path(), closed) != 0 || closed != 0) std::abort();
  }
}
BENCHMARK(BM_CloseInterruptedSessions)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state) {
  const JournalDirectory dir(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<journal::Line> lines;
    if (journal::ReadLines(dir.path(), lines) != 0) std::abort();
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ReadLines)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
