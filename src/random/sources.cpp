// SPDX-License-Identifier: GPL-3.0-or-later
// The classic generator as a source, and the true sources' bits.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/host.h"
#include "random/classic.h"
#include "random/flips.h"
#include "random/random.h"

namespace rnd {

std::string SourceChoice::Name() const {
  switch (kind) {
    case Kind::kSystem: return "system";
    case Kind::kDevice: return "device:" + devicePath;
    case Kind::kClassic: break;
  }
  return "classic";
}

pc::TextResult<SourceChoice> ParseSourceChoice(std::string_view text) {
  constexpr std::string_view kDevicePrefix = "device:";
  if (text == "classic") return SourceChoice{};
  if (text == "system") return SourceChoice{SourceChoice::Kind::kSystem, ""};
  if (text.substr(0, kDevicePrefix.size()) == kDevicePrefix && text.size() > kDevicePrefix.size())
    return SourceChoice{SourceChoice::Kind::kDevice, std::string(text.substr(kDevicePrefix.size()))};
  return "unknown random source '" + std::string(text) + "' (classic, system or device:PATH)";
}

bool HealthTests::Feed(int bit) {
  if (!failure_.empty()) return false;
  run_ = bit == lastBit_ ? run_ + 1 : 1;
  lastBit_ = bit;
  if (run_ >= kRepetitionCutoff) failure_ = "failed the repetition count test";
  if (windowSeen_ == 0) windowFirst_ = bit;
  if (bit == windowFirst_) ++windowMatches_;
  if (windowMatches_ >= kProportionCutoff && failure_.empty()) failure_ = "failed the adaptive proportion test";
  if (++windowSeen_ == kWindow) windowSeen_ = windowMatches_ = 0;
  return failure_.empty();
}

std::string StartupVerdict(int ones, int changes) {
  if (ones < StartupTest::kOnesLow || ones > StartupTest::kOnesHigh) return "failed the frequency test";
  if (changes < StartupTest::kChangesLow || changes > StartupTest::kChangesHigh) return "failed the runs test";
  return {};
}

pc::TextResult<> RunStartupTest(Source& source) {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(MaskWords(StartupTest::kBits)));
  if (!source.FlipMasks(masks.data(), StartupTest::kBits)) return source.Failure();
  int ones = 0, changes = 0, last = -1;
  for (int i = 0; i < StartupTest::kBits; ++i) {
    const int bit = static_cast<int>(masks[static_cast<std::size_t>(i / 64)] >> (i % 64) & 1);
    ones += bit;
    changes += last >= 0 && bit != last ? 1 : 0;
    last = bit;
  }
  std::string verdict = StartupVerdict(ones, changes);
  if (!verdict.empty()) return verdict;
  return {};
}

namespace {

// The generator the tests always used: seeded from the clock at each
// Reseed, fractions turned into cards as the DOS program did, flips by the
// generator's fast kernels (the same flips, many at a time). It draws from
// a generator it shares with the run (or has to itself).
class ClassicSource : public Source {
 public:
  explicit ClassicSource(std::shared_ptr<RandomGenerator> generator) : generator_(std::move(generator)) {}
  void Reseed() override { generator_->SeedRandom(); }
  std::optional<int> Card() override { return static_cast<int>(std::floor(5.0f * Next())) + 1; }
  std::optional<int> Either() override { return static_cast<int>(std::floor(2.0f * Next())) + 1; }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override {
    generator_->FlipMasks(masks, n);
    return true;
  }
  std::optional<std::int64_t> FlipSum(std::int32_t n) override { return generator_->FlipSum(n); }
  std::string Failure() const override { return {}; }

 private:
  float Next() { return generator_->NextRandom(); }
  std::shared_ptr<RandomGenerator> generator_;
};

// Health-tested bits from a byte reader.
class BitSource : public Source {
 public:
  explicit BitSource(std::unique_ptr<ByteReader> reader) : reader_(std::move(reader)) {}
  void Reseed() override {}
  std::optional<int> Card() override {
    // Three bits give 0 to 7; 5, 6 and 7 are drawn again, so that each
    // symbol keeps exactly one chance in five.
    for (;;) {
      int value = 0;
      for (int k = 0; k < 3; ++k) {
        const std::optional<int> bit = Bit();
        if (!bit) return std::nullopt;
        value = value << 1 | *bit;
      }
      if (value < 5) return value + 1;
    }
  }
  std::optional<int> Either() override {
    const std::optional<int> bit = Bit();
    if (!bit) return std::nullopt;
    return *bit + 1;
  }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override {
    std::fill(masks, masks + MaskWords(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::optional<int> bit = Bit();
      if (!bit) return false;
      masks[i / 64] |= static_cast<std::uint64_t>(*bit) << (i % 64);
    }
    return true;
  }
  std::optional<std::int64_t> FlipSum(std::int32_t n) override {
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      const std::optional<int> bit = Bit();
      if (!bit) return std::nullopt;
      sum += *bit ? 1 : -1;
    }
    return sum;
  }
  std::string Failure() const override { return failure_; }

 private:
  static constexpr std::size_t kBufferBytes = 512;

  // The next bit; none once the source or a health test has failed.
  std::optional<int> Bit() {
    if (!failure_.empty()) return std::nullopt;
    if (bitsLeft_ == 0 && !Refill()) return std::nullopt;
    const int bit = buffer_[next_] & 1;
    buffer_[next_] = static_cast<std::uint8_t>(buffer_[next_] >> 1);
    if (--bitsLeft_ % 8 == 0) ++next_;
    if (!health_.Feed(bit)) failure_ = health_.Failure();
    if (!failure_.empty()) return std::nullopt;
    return bit;
  }
  bool Refill() {
    const pc::TextResult<std::size_t> got = reader_->Read(buffer_, kBufferBytes);
    if (!got) {
      failure_ = got.error();
      return false;
    }
    next_ = 0;
    bitsLeft_ = *got * 8;
    return true;
  }

  std::unique_ptr<ByteReader> reader_;
  HealthTests health_;
  std::uint8_t buffer_[kBufferBytes] = {};
  std::size_t next_ = 0;
  std::size_t bitsLeft_ = 0;
  std::string failure_;
};

// The operating system's generator.
class SystemReader : public ByteReader {
 public:
  pc::TextResult<std::size_t> Read(std::uint8_t* bytes, std::size_t n) override {
    if (const pc::TextResult<> filled = pc::host::SystemRandomBytes(bytes, n); !filled)
      return "could not be read (" + filled.error() + ")";
    return n;
  }
};

// The classic generator's decoy stream: a generator of its own, seeded
// from the operating system's generator at every reseeding (each seed in
// 1 to 30000), so that it never follows the clock-seeded stream.
class ClassicDecoySource : public Source {
 public:
  void Reseed() override {
    std::uint16_t values[3] = {};
    // Seeds the system cannot give stay zeros: the decoys only stand
    // beside the session's draws, which never depend on them.
    static_cast<void>(SystemReader().Read(reinterpret_cast<std::uint8_t*>(values), sizeof values));
    generator_ = RandomGenerator({values[0] % 30000 + 1, values[1] % 30000 + 1, values[2] % 30000 + 1});
  }
  std::optional<int> Card() override { return static_cast<int>(std::floor(5.0f * generator_.NextRandom())) + 1; }
  std::optional<int> Either() override { return static_cast<int>(std::floor(2.0f * generator_.NextRandom())) + 1; }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override {
    generator_.FlipMasks(masks, n);
    return true;
  }
  std::optional<std::int64_t> FlipSum(std::int32_t n) override { return generator_.FlipSum(n); }
  std::string Failure() const override { return {}; }

 private:
  RandomGenerator generator_;
};

// A true source's decoys: drawn from the session's own source, each right
// after the draw it stands beside.
class SharedSource : public Source {
 public:
  explicit SharedSource(Source& source) : source_(source) {}
  void Reseed() override {}
  std::optional<int> Card() override { return source_.Card(); }
  std::optional<int> Either() override { return source_.Either(); }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override { return source_.FlipMasks(masks, n); }
  std::optional<std::int64_t> FlipSum(std::int32_t n) override { return source_.FlipSum(n); }
  std::string Failure() const override { return source_.Failure(); }

 private:
  Source& source_;
};

}  // namespace

std::unique_ptr<Source> OpenDecoySource(Source& session, const SourceChoice& choice) {
  if (choice.kind == SourceChoice::Kind::kClassic) {
    auto decoys = std::make_unique<ClassicDecoySource>();
    decoys->Reseed();
    return decoys;
  }
  return std::make_unique<SharedSource>(session);
}

std::unique_ptr<Source> MakeBitSource(std::unique_ptr<ByteReader> reader) {
  return std::make_unique<BitSource>(std::move(reader));
}

namespace {

pc::TextResult<std::unique_ptr<Source>> OpenWith(const SourceChoice& choice, std::shared_ptr<RandomGenerator> classic) {
  switch (choice.kind) {
    case SourceChoice::Kind::kSystem: return MakeBitSource(std::make_unique<SystemReader>());
    case SourceChoice::Kind::kDevice: {
      pc::TextResult<std::unique_ptr<ByteReader>> device = OpenDeviceReader(choice.devicePath);
      if (!device) return device.error();
      return MakeBitSource(std::move(*device));
    }
    case SourceChoice::Kind::kClassic: break;
  }
  return std::unique_ptr<Source>(std::make_unique<ClassicSource>(std::move(classic)));
}

}  // namespace

pc::TextResult<std::unique_ptr<Source>> OpenSource(const SourceChoice& choice) {
  return OpenWith(choice, std::make_shared<RandomGenerator>());
}

struct RunSource::State {
  RandomGenerator classic;
  bool startupPassed = false;
};

RunSource::RunSource(SourceChoice choice) : choice_(std::move(choice)), state_(std::make_shared<State>()) {}

pc::TextResult<std::unique_ptr<Source>> RunSource::OpenSession() const {
  // The source shares the run's state, so that it keeps the generator
  // alive for as long as it draws from it.
  return OpenWith(choice_, std::shared_ptr<RandomGenerator>(state_, &state_->classic));
}

bool RunSource::StartupPassed() const { return state_->startupPassed; }

void RunSource::MarkStartupPassed() { state_->startupPassed = true; }

}  // namespace rnd
