// Where the outcomes of a session come from: the classic generator (seeded
// from the clock, as the tests always drew), the operating system's
// generator, or a hardware generator that appears as a character device.
// Bits of the two true sources are health-tested as they are read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class RandomGenerator;

namespace rnd {

// What --random= names.
struct SourceChoice {
  enum class Kind { kClassic, kSystem, kDevice };
  Kind kind = Kind::kClassic;
  std::string devicePath;  // for kDevice
  // For kClassic: the generator every session of the program run draws
  // from (the run owns it), so that a session seeded before the clock has
  // moved since the last seeding still gets fresh seeds; null gives each
  // session a generator of its own.
  RandomGenerator* runGenerator = nullptr;

  // "classic", "system" or "device:PATH", as the journal and the report name it.
  std::string Name() const;
};

// Reads "classic", "system" or "device:PATH"; false with a reason otherwise.
bool ParseSourceChoice(std::string_view text, SourceChoice& choice, std::string& why);

// The two continuous health tests for a binary source with one bit of
// entropy per bit (false positive rate 2^-20 each): the repetition count
// test fails at 21 identical bits in a row, the adaptive proportion test
// when one window of 1024 bits holds its first bit 589 times or more. A
// fair source still trips the first about once in 2^21 bits.
class HealthTests {
 public:
  static constexpr int kRepetitionCutoff = 21;
  static constexpr int kWindow = 1024;
  static constexpr int kProportionCutoff = 589;

  // Feeds one bit; false once either test has failed.
  bool Feed(int bit);
  // The failed test's name, empty while both pass.
  const std::string& Failure() const { return failure_; }

 private:
  int lastBit_ = -1;
  int run_ = 0;
  int windowFirst_ = -1;
  int windowSeen_ = 0;
  int windowMatches_ = 0;
  std::string failure_;
};

// A source of the outcomes of one session. Reseed is called where the
// classic generator is seeded afresh (each set, each trial); the true
// sources ignore it. A draw that fails leaves the reason in Failure() and
// the session ends.
class Source {
 public:
  virtual ~Source() = default;
  virtual void Reseed() = 0;
  // A card symbol, 1 to 5, each equally likely.
  virtual bool Card(int& symbol) = 0;
  // One of two, 1 or 2 (the starting target of a psychokinesis session).
  virtual bool Either(int& choice) = 0;
  // n coin flips as bit masks (basfunct/flips.h: the bit set for +1).
  virtual bool FlipMasks(std::uint64_t* masks, std::int32_t n) = 0;
  // The sum of n coin flips, each +1 or -1.
  virtual bool FlipSum(std::int32_t n, std::int64_t& sum) = 0;
  // Why the last draw failed ("failed the repetition count test"), empty
  // while every draw succeeded.
  virtual std::string Failure() const = 0;
};

// Opens the chosen source; null with a reason when it cannot be had.
std::unique_ptr<Source> OpenSource(const SourceChoice& choice, std::string& why);

// The source of a session's decoys (its negative control), drawn at the
// moment of each target or trial and never shown: a true source gives them
// itself, each draw right after the one it stands beside; the classic
// generator's come from a second generator seeded from the operating
// system's generator (at each Reseed), so that the classic targets and
// flips stay what they are without decoys. `session` must outlive it.
std::unique_ptr<Source> OpenDecoySource(Source& session, const SourceChoice& choice);

// The bits of a true source, a byte at a time, least significant bit first.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at least one and at most n bytes (got says how many); false
  // with a reason when the source fails.
  virtual bool Read(std::uint8_t* bytes, std::size_t n, std::size_t& got, std::string& why) = 0;
};

// A true source over its byte reader: health-tested bits, cards by
// rejection (three bits, 5 to 7 drawn again), one bit a flip.
std::unique_ptr<Source> MakeBitSource(std::unique_ptr<ByteReader> reader);

// A character device (a terminal line is put in raw mode for as long as it
// is read), a pipe or a file. A read that brings nothing for a second, or
// the end of the data, fails the source.
std::unique_ptr<ByteReader> OpenDeviceReader(const std::string& path, std::string& why);
inline constexpr int kDeviceTimeoutMilliseconds = 1000;

}  // namespace rnd
