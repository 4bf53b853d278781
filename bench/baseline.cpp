// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline run of the generator validation (100 trials of
// settings.flipsPerTrial flips, with and without raw data) against the bare
// generator steps of a run of the same size. With the real clock the run
// waits (sleeping) for the clock to move between trials: compare CPU time
// (user + sys), which these benchmarks report. The same run under a clock
// that moves at once when slept on shows what the waits themselves cost.
// The run's work measured apart: generating the flips as bit masks,
// formatting them as raw-data lines, writing the lines' bytes to a file and
// hashing them. bench/baseline.sh runs them with a dd reference.
// VESP_BENCH_FLIPS sets the flips per trial (99999 by default).
#include "baseline/baseline.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crypto/crypto.h"
#include "datafiles/datafiles.h"
#include "platform/files.h"
#include "platform/internal/machine.h"
#include "random/classic.h"
#include "random/flips.h"

namespace {

constexpr int kTrials = 100;

std::int32_t FlipsPerRunTrial() {
  const char* flips = std::getenv("VESP_BENCH_FLIPS");
  return flips ? std::atoi(flips) : 99999;
}

// The system's clock; slept on, it sleeps, or with instant set it moves
// on at once by the time asked for.
class RunClock final : public pc::ClockSource {
 public:
  explicit RunClock(bool instant) : instant_(instant) {}
  pc::LocalTime Now() override {
    const auto now = std::chrono::system_clock::now() + skipped_;
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>((ms % 1000) / 10)};
  }
  void Sleep(int milliseconds) override {
    if (instant_) {
      skipped_ += std::chrono::milliseconds(milliseconds);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
  }

 private:
  bool instant_;
  std::chrono::milliseconds skipped_{0};
};

// The operator's keys: Yes to the question, then a key at the plot.
class AnswerBackend final : public pc::Backend {
 public:
  void Present(const pc::Machine&) override {}
  bool Poll(int, std::deque<std::string>& keys) override {
    if (keys_.empty()) return false;
    keys.push_back(keys_.front());
    keys_.pop_front();
    return true;
  }
  void Tone(int, int) override {}
  void Shutdown() override {}

 private:
  std::deque<std::string> keys_{"Y", "\r", " "};
};

// A data directory of its own, with a station directory beside it for the
// journal's key (never the real home's).
class Workspace {
 public:
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesp-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (path_ + "-station").c_str(), 1);
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::remove_all(path_ + "-station", ec);
  }
  const std::string& path() const { return path_; }
  std::uintmax_t Bytes() const {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      if (entry.path().filename().string().rfind('B', 0) == 0) total += entry.file_size();
    return total;
  }

 private:
  std::string path_;
};

void BM_GeneratorSteps(benchmark::State& state) {
  const std::int32_t flips = FlipsPerRunTrial();
  for (auto _ : state) {
    std::int64_t total = 0;
    for (int trial = 1; trial <= kTrials; ++trial) {
      RandomGenerator generator({43000 + trial, 2026356 + trial, 516000 + 12 * trial});
      // The trial sum the fastest way the generator gives it.
      total += generator.FlipSum(flips);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["flips"] = static_cast<double>(flips) * kTrials;
  state.counters["bytes"] = 0;
}
BENCHMARK(BM_GeneratorSteps)->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The masks of every trial of a run, as the run draws them.
std::vector<std::vector<std::uint64_t>> RunMasks() {
  const std::int32_t flips = FlipsPerRunTrial();
  std::vector<std::vector<std::uint64_t>> masks(kTrials);
  for (int trial = 1; trial <= kTrials; ++trial) {
    RandomGenerator generator({43000 + trial, 2026356 + trial, 516000 + 12 * trial});
    masks[trial - 1].resize(static_cast<std::size_t>(MaskWords(flips)));
    generator.FlipMasks(masks[trial - 1].data(), flips);
  }
  return masks;
}

void BM_GenerateMasks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunMasks());
  state.counters["flips"] = static_cast<double>(FlipsPerRunTrial()) * kTrials;
  state.counters["bytes"] = 0;
}
BENCHMARK(BM_GenerateMasks)->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The run's raw-data lines formatted from ready masks, given to a sink
// that keeps nothing.
void BM_FormatLines(benchmark::State& state) {
  const auto masks = RunMasks();
  const std::int32_t flips = FlipsPerRunTrial();
  double bytes = 0;
  for (auto _ : state) {
    RawLineWriter raw([&bytes](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      bytes += static_cast<double>(piece.size());
    });
    std::int32_t total = 0;
    for (int trial = 1; trial <= kTrials; ++trial) {
      std::int32_t sum = 0;
      raw.FlipLines(trial, 1, masks[trial - 1].data(), flips, sum, total);
      raw.Flush();
    }
  }
  state.counters["flips"] = static_cast<double>(flips) * kTrials;
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_FormatLines)->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The bytes of a run's raw data (VESP_BENCH_BYTES, else 26 a flip), in pieces as the line writer hands them.
double RunBytes() {
  const char* bytes = std::getenv("VESP_BENCH_BYTES");
  return bytes ? std::atof(bytes) : 26.0 * FlipsPerRunTrial() * kTrials;
}

template <typename Each>
void ForEachPiece(Each each) {
  const std::string piece(kRawPiece, '1');
  const auto total = static_cast<std::size_t>(RunBytes());
  for (std::size_t done = 0; done < total; done += kRawPiece) each(std::string_view(piece).substr(0, total - done));
}

void BM_WriteBytes(benchmark::State& state) {
  Workspace dir;
  for (auto _ : state) {
    pc::File file;
    if (file.Open(dir.path() + "/B.out", pc::File::Mode::kCreate) != pc::kNoError) {
      state.SkipWithError("the output file does not open");
      break;
    }
    bool written = true;
    ForEachPiece([&file, &written](std::string_view piece) { written &= file.Write(piece) == pc::kNoError; });
    file.Close();
    if (!written) {
      state.SkipWithError("the output file cannot be written");
      break;
    }
  }
  state.counters["flips"] = 0;
  state.counters["bytes"] = RunBytes();
}
BENCHMARK(BM_WriteBytes)->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HashBytes(benchmark::State& state) {
  for (auto _ : state) {
    crypto::Sha256 hash;
    ForEachPiece([&hash](std::string_view piece) { hash.Update(piece); });
    benchmark::DoNotOptimize(hash.Digest());
  }
  state.counters["flips"] = 0;
  state.counters["bytes"] = RunBytes();
}
BENCHMARK(BM_HashBytes)->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BaselineRun(benchmark::State& state) {
  Workspace dir;
  Settings settings;
  settings.colors[kNormal] = {7, 0};
  settings.colors[kBold] = {14, 1};
  settings.colors[kWarning] = {2, 0};
  settings.colors[kMenu] = {14, 0};
  settings.colors[kError] = {4, 0};
  settings.programPath = settings.dataPath = dir.path() + "/";
  settings.flipsPerTrial = FlipsPerRunTrial();
  settings.recordRawData = state.range(0) != 0;
  Session session;
  pc::InstallClock(std::make_unique<RunClock>(state.range(1) == 0));
  for (auto _ : state) {
    pc::InstallBackend(std::make_unique<AnswerBackend>());
    VerifyGenerator(settings, session);
  }
  state.counters["flips"] = static_cast<double>(settings.flipsPerTrial) * kTrials;
  state.counters["bytes"] = static_cast<double>(dir.Bytes());
}
BENCHMARK(BM_BaselineRun)
    ->ArgNames({"raw", "sleeps"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
