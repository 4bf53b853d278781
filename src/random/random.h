// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module BASFUNCT (its generator, in classic.h), with the true sources beside it
// Where the outcomes of a session come from: the classic generator (seeded
// from the clock, as the tests always drew), the operating system's
// generator, or a hardware generator that appears as a character device.
// Bits of the two true sources are health-tested as they are read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace rnd {

// What --random= names.
struct SourceChoice {
  enum class Kind { kClassic, kSystem, kDevice };
  Kind kind = Kind::kClassic;
  std::string devicePath;  // for kDevice

  // "classic", "system" or "device:PATH", as the journal and the report name it.
  std::string Name() const;
};

// Reads "classic", "system" or "device:PATH"; the reason otherwise.
[[nodiscard]] pc::TextResult<SourceChoice> ParseSourceChoice(std::string_view text);

// The two continuous health tests for a binary source with one bit of
// entropy per bit, at a false positive rate of 2^-40 each: the repetition
// count test fails at 41 identical bits in a row, the adaptive proportion
// test when one window of 1024 bits holds its first bit 625 times or more.
// A fair source trips the first about once in 2^41 bits, the second about
// once in 10^12 windows.
class HealthTests {
 public:
  static constexpr int kRepetitionCutoff = 41;
  static constexpr int kWindow = 1024;
  static constexpr int kProportionCutoff = 625;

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
// sources ignore it. A draw that fails gives nothing (false for the
// masks), leaves the reason in Failure() and the session ends.
class Source {
 public:
  virtual ~Source() = default;
  virtual void Reseed() = 0;
  // A card symbol, 1 to 5, each equally likely.
  [[nodiscard]] virtual std::optional<int> Card() = 0;
  // One of two, 1 or 2 (the starting target of a psychokinesis session).
  [[nodiscard]] virtual std::optional<int> Either() = 0;
  // n coin flips into the caller's masks (random/flips.h: the bit set for
  // +1): a session's flips run to millions, drawn into one buffer.
  [[nodiscard]] virtual bool FlipMasks(std::uint64_t* masks, std::int32_t n) = 0;
  // The sum of n coin flips, each +1 or -1.
  [[nodiscard]] virtual std::optional<std::int64_t> FlipSum(std::int32_t n) = 0;
  // Why the last draw failed ("failed the repetition count test"), empty
  // while every draw succeeded.
  virtual std::string Failure() const = 0;
};

// Opens the chosen source, the classic one with a generator of its own;
// the reason when it cannot be had (a device path that is missing or a
// directory among them).
[[nodiscard]] pc::TextResult<std::unique_ptr<Source>> OpenSource(const SourceChoice& choice);

// The random source of a program run's sessions: the operator's choice,
// and what the run keeps of it from one session to the next, shared by
// the copies of one RunSource (the run makes one and hands it to each
// session): the classic generator every session draws from, so that a
// session seeded before the clock has moved since the last seeding still
// gets fresh seeds, and whether the true source has passed its start-up
// test. A RunSource made from a choice alone serves as a run of its own.
class RunSource {
 public:
  // Implicit: a choice alone is a run of one session.
  RunSource(SourceChoice choice = {});
  const SourceChoice& choice() const { return choice_; }
  // The source of one session, as OpenSource opens it; a classic one draws
  // from the run's generator (and keeps it for as long as it lives).
  [[nodiscard]] pc::TextResult<std::unique_ptr<Source>> OpenSession() const;
  bool StartupPassed() const;
  void MarkStartupPassed();

 private:
  struct State;
  SourceChoice choice_;
  std::shared_ptr<State> state_;
};

// The source of a session's decoys (its negative control), drawn at the
// moment of each target or trial and never shown: a true source gives them
// itself, each draw right after the one it stands beside; the classic
// generator's come from a second generator seeded from the operating
// system's generator (at each Reseed), so that the classic targets and
// flips stay what they are without decoys. `session` must outlive it.
std::unique_ptr<Source> OpenDecoySource(Source& session, const SourceChoice& choice);

// The start-up test of a true source, before its first session: 20,000
// of its bits through the two health tests, then a frequency test (the
// ones among them) and a runs test (the changes between neighbouring
// bits), each two-sided with a false alarm rate of at most 2^-40 for a
// fair source. It refuses a source that is constant, strongly biased or
// stuck alternating before any subject is involved.
struct StartupTest {
  static constexpr int kBits = 20000;
  // Ones: binomial (20000, 1/2); P(ones <= 9494) <= 2^-41.
  static constexpr int kOnesLow = 9495, kOnesHigh = kBits - kOnesLow;
  // Changes: binomial (19999, 1/2); P(changes <= 9493) <= 2^-41.
  static constexpr int kChangesLow = 9494, kChangesHigh = kBits - 1 - kChangesLow;
};
// The failed test of the counts ("failed the frequency test", "failed the
// runs test"), empty when both pass.
std::string StartupVerdict(int ones, int changes);
// Draws the start-up test's bits from the source; the failure otherwise
// (a health test's, the frequency or runs test's, or the source's own).
[[nodiscard]] pc::TextResult<> RunStartupTest(Source& source);

// The bits of a true source, a byte at a time, least significant bit first.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at least one and at most n bytes into the caller's buffer and
  // gives how many; the reason when the source fails.
  [[nodiscard]] virtual pc::TextResult<std::size_t> Read(std::uint8_t* bytes, std::size_t n) = 0;
};

// A true source over its byte reader: health-tested bits, cards by
// rejection (three bits, 5 to 7 drawn again), one bit a flip.
std::unique_ptr<Source> MakeBitSource(std::unique_ptr<ByteReader> reader);

// A character device (a terminal line is put in raw mode for as long as it
// is read), a pipe or a file. A read that brings nothing for a second, or
// the end of the data, fails the source.
[[nodiscard]] pc::TextResult<std::unique_ptr<ByteReader>> OpenDeviceReader(const std::string& path);
inline constexpr int kDeviceTimeoutMilliseconds = 1000;

}  // namespace rnd
