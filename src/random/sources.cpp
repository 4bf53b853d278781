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

bool ParseSourceChoice(std::string_view text, SourceChoice& choice, std::string& why) {
  constexpr std::string_view kDevicePrefix = "device:";
  if (text == "classic") {
    choice = SourceChoice{};
  } else if (text == "system") {
    choice = SourceChoice{SourceChoice::Kind::kSystem, ""};
  } else if (text.substr(0, kDevicePrefix.size()) == kDevicePrefix && text.size() > kDevicePrefix.size()) {
    choice = SourceChoice{SourceChoice::Kind::kDevice, std::string(text.substr(kDevicePrefix.size()))};
  } else {
    why = "unknown random source '" + std::string(text) + "' (classic, system or device:PATH)";
    return false;
  }
  return true;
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

bool RunStartupTest(Source& source, std::string& why) {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(MaskWords(StartupTest::kBits)));
  if (!source.FlipMasks(masks.data(), StartupTest::kBits)) {
    why = source.Failure();
    return false;
  }
  int ones = 0, changes = 0, last = -1;
  for (int i = 0; i < StartupTest::kBits; ++i) {
    const int bit = static_cast<int>(masks[static_cast<std::size_t>(i / 64)] >> (i % 64) & 1);
    ones += bit;
    changes += last >= 0 && bit != last ? 1 : 0;
    last = bit;
  }
  why = StartupVerdict(ones, changes);
  return why.empty();
}

namespace {

// The generator the tests always used: seeded from the clock at each
// Reseed, fractions turned into cards as the DOS program did, flips by the
// generator's fast kernels (the same flips, many at a time). It draws from
// the run's generator, or from one of its own.
class ClassicSource : public Source {
 public:
  explicit ClassicSource(RandomGenerator* runGenerator) : generator_(runGenerator ? *runGenerator : own_) {}
  void Reseed() override { generator_.SeedRandom(); }
  bool Card(int& symbol) override {
    symbol = static_cast<int>(std::floor(5.0f * Next())) + 1;
    return true;
  }
  bool Either(int& choice) override {
    choice = static_cast<int>(std::floor(2.0f * Next())) + 1;
    return true;
  }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override {
    generator_.FlipMasks(masks, n);
    return true;
  }
  bool FlipSum(std::int32_t n, std::int64_t& sum) override {
    sum = generator_.FlipSum(n);
    return true;
  }
  std::string Failure() const override { return {}; }

 private:
  float Next() { return generator_.NextRandom(); }
  RandomGenerator own_;
  RandomGenerator& generator_;
};

// Health-tested bits from a byte reader.
class BitSource : public Source {
 public:
  explicit BitSource(std::unique_ptr<ByteReader> reader) : reader_(std::move(reader)) {}
  void Reseed() override {}
  bool Card(int& symbol) override {
    // Three bits give 0 to 7; 5, 6 and 7 are drawn again, so that each
    // symbol keeps exactly one chance in five.
    for (;;) {
      int value = 0;
      for (int k = 0; k < 3; ++k) {
        int bit = 0;
        if (!Bit(bit)) return false;
        value = value << 1 | bit;
      }
      if (value < 5) {
        symbol = value + 1;
        return true;
      }
    }
  }
  bool Either(int& choice) override {
    int bit = 0;
    if (!Bit(bit)) return false;
    choice = bit + 1;
    return true;
  }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override {
    std::fill(masks, masks + MaskWords(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
      int bit = 0;
      if (!Bit(bit)) return false;
      masks[i / 64] |= static_cast<std::uint64_t>(bit) << (i % 64);
    }
    return true;
  }
  bool FlipSum(std::int32_t n, std::int64_t& sum) override {
    sum = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      int bit = 0;
      if (!Bit(bit)) return false;
      sum += bit ? 1 : -1;
    }
    return true;
  }
  std::string Failure() const override { return failure_; }

 private:
  static constexpr std::size_t kBufferBytes = 512;

  bool Bit(int& bit) {
    if (!failure_.empty()) return false;
    if (bitsLeft_ == 0 && !Refill()) return false;
    bit = buffer_[next_] & 1;
    buffer_[next_] = static_cast<std::uint8_t>(buffer_[next_] >> 1);
    if (--bitsLeft_ % 8 == 0) ++next_;
    if (!health_.Feed(bit)) failure_ = health_.Failure();
    return failure_.empty();
  }
  bool Refill() {
    std::string why;
    std::size_t got = 0;
    if (!reader_->Read(buffer_, kBufferBytes, got, why)) {
      failure_ = why;
      return false;
    }
    next_ = 0;
    bitsLeft_ = got * 8;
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
  bool Read(std::uint8_t* bytes, std::size_t n, std::size_t& got, std::string& why) override {
    got = 0;
    std::string hostWhy;
    if (!pc::host::SystemRandomBytes(bytes, n, hostWhy)) {
      why = "could not be read (" + hostWhy + ")";
      return false;
    }
    got = n;
    return true;
  }
};

// The classic generator's decoy stream: a generator of its own, seeded
// from the operating system's generator at every reseeding (each seed in
// 1 to 30000), so that it never follows the clock-seeded stream.
class ClassicDecoySource : public Source {
 public:
  void Reseed() override {
    std::uint16_t values[3] = {};
    std::size_t got = 0;
    std::string why;
    SystemReader().Read(reinterpret_cast<std::uint8_t*>(values), sizeof values, got, why);
    generator_ = RandomGenerator({values[0] % 30000 + 1, values[1] % 30000 + 1, values[2] % 30000 + 1});
  }
  bool Card(int& symbol) override {
    symbol = static_cast<int>(std::floor(5.0f * generator_.NextRandom())) + 1;
    return true;
  }
  bool Either(int& choice) override {
    choice = static_cast<int>(std::floor(2.0f * generator_.NextRandom())) + 1;
    return true;
  }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override {
    generator_.FlipMasks(masks, n);
    return true;
  }
  bool FlipSum(std::int32_t n, std::int64_t& sum) override {
    sum = generator_.FlipSum(n);
    return true;
  }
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
  bool Card(int& symbol) override { return source_.Card(symbol); }
  bool Either(int& choice) override { return source_.Either(choice); }
  bool FlipMasks(std::uint64_t* masks, std::int32_t n) override { return source_.FlipMasks(masks, n); }
  bool FlipSum(std::int32_t n, std::int64_t& sum) override { return source_.FlipSum(n, sum); }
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

std::unique_ptr<Source> OpenSource(const SourceChoice& choice, std::string& why) {
  switch (choice.kind) {
    case SourceChoice::Kind::kSystem: return MakeBitSource(std::make_unique<SystemReader>());
    case SourceChoice::Kind::kDevice: {
      std::unique_ptr<ByteReader> device = OpenDeviceReader(choice.devicePath, why);
      return device ? MakeBitSource(std::move(device)) : nullptr;
    }
    case SourceChoice::Kind::kClassic: break;
  }
  return std::make_unique<ClassicSource>(choice.runGenerator);
}

}  // namespace rnd
