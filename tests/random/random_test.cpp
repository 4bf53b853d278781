// SPDX-License-Identifier: GPL-3.0-or-later
#include "random/random.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <boost/math/distributions/binomial.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "random/classic.h"
#include "random/flips.h"
#include "support/testenv.h"

using rnd::FlipBit;
using rnd::MaskWords;
using rnd::RandomGenerator;

namespace {

// How many calls of getrandom below are yet to be interrupted by a signal.
int interruptionsToCome = 0;

}  // namespace

// getrandom as the system source calls it: the kernel's, after the
// interruptions a test asks for. The source's call binds to this
// definition, the way the sanitizers' own wrappers of it are bound.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  if (interruptionsToCome > 0) {
    --interruptionsToCome;
    errno = EINTR;
    return -1;
  }
  return ::syscall(SYS_getrandom, buffer, length, flags);
}

namespace {

// ---- Naming the source ------------------------------------------------------

TEST(SourceChoice, NamesAreReadAndWrittenBack) {
  struct Case {
    const char* text;
    bool ok;
    rnd::SourceChoice::Kind kind;
    const char* name;
  } cases[] = {
      {"classic", true, rnd::SourceChoice::Kind::kClassic, "classic"},
      {"system", true, rnd::SourceChoice::Kind::kSystem, "system"},
      {"device:/dev/hwrng", true, rnd::SourceChoice::Kind::kDevice, "device:/dev/hwrng"},
      {"device:", false, rnd::SourceChoice::Kind::kClassic, ""},
      {"System", false, rnd::SourceChoice::Kind::kClassic, ""},
      {"", false, rnd::SourceChoice::Kind::kClassic, ""},
  };
  for (const Case& c : cases) {
    const pc::TextResult<rnd::SourceChoice> choice = rnd::ParseSourceChoice(c.text);
    ASSERT_EQ(choice.ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(choice.error().find("classic, system or device:PATH"), std::string::npos) << choice.error();
      continue;
    }
    EXPECT_EQ(choice->kind, c.kind);
    EXPECT_EQ(choice->Name(), c.name);
  }
}

// ---- Health tests -------------------------------------------------------------

// A window's bits with `ones` ones spread evenly and starting with a one, so
// that no run gets near the repetition cutoff.
std::vector<int> EvenWindow(int ones) {
  std::vector<int> bits;
  int emitted = 0;
  for (int i = 0; i < 1024; ++i) {
    const bool one = static_cast<long long>(emitted) * 1024 < static_cast<long long>(ones) * (i + 1);
    bits.push_back(one ? 1 : 0);
    emitted += one;
  }
  return bits;
}

// The rates of a fair source, one bit of entropy a bit, worked out from
// the binomial. The aim is a false positive rate of 2^-40 per test.
const double kAlpha = std::ldexp(1.0, -40);

// The repetition count test's cutoff: after any bit, the next C - 1 bits
// repeat it with probability 2^-(C-1); the smallest C with that at most alpha.
int RepetitionCutoff() {
  int cutoff = 1;
  while (std::ldexp(1.0, -(cutoff - 1)) > kAlpha) ++cutoff;
  return cutoff;
}

// The adaptive proportion test's cutoff, 1 + CRITBINOM(W, 1/2, 1 - alpha)
// over windows of W = 1024 bits: one more than the smallest k with
// P(Binomial(1024, 1/2) > k) <= alpha.
int ProportionCutoff() {
  const boost::math::binomial window(1024, 0.5);
  int k = 512;
  while (boost::math::cdf(boost::math::complement(window, k)) > kAlpha) ++k;
  return 1 + k;
}

// The chance that n fair bits hold a run of `cutoff` equal bits: the run's
// length as a Markov chain, its mass at the cutoff absorbed.
double RunAlarmChance(long bits, int cutoff) {
  std::vector<double> run(static_cast<std::size_t>(cutoff), 0.0);
  run[1] = 1.0;  // after the first bit
  double alarm = 0.0;
  for (long i = 1; i < bits; ++i) {
    std::vector<double> next(run.size(), 0.0);
    for (int length = 1; length < cutoff; ++length) {
      next[1] += run[static_cast<std::size_t>(length)] / 2;
      if (length + 1 == cutoff) {
        alarm += run[static_cast<std::size_t>(length)] / 2;
      } else {
        next[static_cast<std::size_t>(length + 1)] += run[static_cast<std::size_t>(length)] / 2;
      }
    }
    run = std::move(next);
  }
  return alarm;
}

// The chance that a window's first bit comes `cutoff` times or more: it
// counts itself and then the matches among the other 1023.
double WindowAlarmChance(int cutoff) {
  return boost::math::cdf(boost::math::complement(boost::math::binomial(1023, 0.5), cutoff - 2));
}

// A false ending of a session of n bits: either test tripping.
double SessionAlarmChance(long bits, int repetition, int proportion) {
  const long windows = bits / 1024;  // whole windows only
  return RunAlarmChance(bits, repetition) + static_cast<double>(windows) * WindowAlarmChance(proportion);
}

TEST(HealthTests, TheCutoffsComeFromTheBinomialForTwoToTheMinus40) {
  EXPECT_EQ(RepetitionCutoff(), 41);
  EXPECT_EQ(ProportionCutoff(), 625);
  // Per window the alarm rate is within a few percent of alpha.
  EXPECT_GT(WindowAlarmChance(625), 0.9 * kAlpha);
  EXPECT_LT(WindowAlarmChance(625), 1.2 * kAlpha);
  EXPECT_LT(WindowAlarmChance(626), kAlpha);
}

TEST(HealthTests, RepetitionCountFailsAtItsCutoffAndNotBefore) {
  const int cutoff = RepetitionCutoff();
  for (int bit : {0, 1}) {
    rnd::HealthTests t;
    for (int k = 1; k < cutoff; ++k) ASSERT_TRUE(t.Feed(bit)) << k;
    EXPECT_FALSE(t.Feed(bit));
    EXPECT_EQ(t.Failure(), "failed the repetition count test");
    EXPECT_FALSE(t.Feed(1 - bit)) << "a failed test stays failed";
  }
  rnd::HealthTests broken;
  for (int k = 1; k < cutoff; ++k) broken.Feed(1);
  EXPECT_TRUE(broken.Feed(0)) << "a run one short of the cutoff is broken off in time";
  for (int k = 1; k < cutoff; ++k) EXPECT_TRUE(broken.Feed(k % 2));
}

TEST(HealthTests, AdaptiveProportionFailsAtItsCutoffOfAWindowOf1024) {
  const int cutoff = ProportionCutoff();
  rnd::HealthTests passing;
  for (int window = 0; window < 3; ++window)
    for (int bit : EvenWindow(cutoff - 1)) ASSERT_TRUE(passing.Feed(bit)) << window;
  EXPECT_EQ(passing.Failure(), "");

  const std::vector<int> bits = EvenWindow(cutoff);
  rnd::HealthTests failing;
  int ones = 0;
  for (int bit : bits) {
    ones += bit;
    const bool ok = failing.Feed(bit);
    ASSERT_EQ(ok, ones < cutoff) << ones;
    if (!ok) break;
  }
  EXPECT_EQ(failing.Failure(), "failed the adaptive proportion test");

  // The count is of the window's first bit: a window that starts with a
  // zero and holds `cutoff` ones passes.
  rnd::HealthTests firstIsZero;
  std::vector<int> inverted = EvenWindow(1024 - cutoff);
  for (int& b : inverted) b = 1 - b;
  inverted.front() = 0;
  for (int bit : inverted) ASSERT_TRUE(firstIsZero.Feed(bit));
}

// What the cutoffs mean for whole sessions of a fair source (the figures
// of the manual page): a psychokinesis session of 100 trials of 1001 flips
// (and its starting target), a baseline run of 100 trials of 1001 flips, a
// card session of 40 sets of 25 cards (4.8 bits a card on average, three
// bits and the draws again of 5 to 7) and the start-up test's 20,000 bits.
TEST(HealthTests, AFairSourceAlmostNeverEndsASessionFalsely) {
  const long kinesis = 100 * 1001 + 1, baseline = 100 * 1001, cards = 40 * 25 * 24 / 5, startup = 20000;
  const double r = RepetitionCutoff(), p = ProportionCutoff();
  for (long bits : {kinesis, baseline, cards, startup}) {
    const double chance = SessionAlarmChance(bits, static_cast<int>(r), static_cast<int>(p));
    // About one bit in 2^41 starts a run that reaches the cutoff.
    EXPECT_NEAR(chance, static_cast<double>(bits) * std::ldexp(1.0, -41), 0.05 * chance) << bits;
    EXPECT_LT(chance, 1e-7) << bits;
  }
  // The cutoffs 21 and 589 (2^-20 each) ended about 4.8 of 100 such
  // psychokinesis sessions.
  EXPECT_NEAR(SessionAlarmChance(kinesis, 21, 589), 0.047, 0.002);
}

// The start-up test's two counts: a two-sided cutoff on each, below which
// (and above its mirror) a fair source falls with chance at most 2^-41.
int LowerCutoff(int trials) {
  const boost::math::binomial counts(trials, 0.5);
  int k = trials / 2;
  while (boost::math::cdf(counts, k - 1) > std::ldexp(1.0, -41)) --k;
  return k;  // the least count that passes
}

TEST(StartupTest, ItsCutoffsAreTwoSidedAtTwoToTheMinus40) {
  const int bits = 20000;
  const int onesLow = LowerCutoff(bits), changesLow = LowerCutoff(bits - 1);
  const int onesHigh = bits - onesLow, changesHigh = bits - 1 - changesLow;
  const int fairChanges = (bits - 1) / 2;
  EXPECT_EQ(rnd::StartupVerdict(onesLow, fairChanges), "");
  EXPECT_EQ(rnd::StartupVerdict(onesHigh, fairChanges), "");
  EXPECT_EQ(rnd::StartupVerdict(onesLow - 1, fairChanges), "failed the frequency test");
  EXPECT_EQ(rnd::StartupVerdict(onesHigh + 1, fairChanges), "failed the frequency test");
  EXPECT_EQ(rnd::StartupVerdict(bits / 2, changesLow), "");
  EXPECT_EQ(rnd::StartupVerdict(bits / 2, changesHigh), "");
  EXPECT_EQ(rnd::StartupVerdict(bits / 2, changesLow - 1), "failed the runs test");
  EXPECT_EQ(rnd::StartupVerdict(bits / 2, changesHigh + 1), "failed the runs test");
  // Each side a little under 2^-41, so each test under 2^-40.
  const double freq = 2 * boost::math::cdf(boost::math::binomial(bits, 0.5), onesLow - 1);
  const double runs = 2 * boost::math::cdf(boost::math::binomial(bits - 1, 0.5), changesLow - 1);
  EXPECT_LE(freq, kAlpha);
  EXPECT_LE(runs, kAlpha);
  EXPECT_GT(freq, 0.5 * kAlpha);
  EXPECT_GT(runs, 0.5 * kAlpha);
}

// ---- Bits, cards and flips from a byte stream ---------------------------------

// What was opened, or null with the reason in why.
template <typename T>
std::unique_ptr<T> Opened(pc::TextResult<std::unique_ptr<T>> opened, std::string& why) {
  why = opened.error();
  return opened ? std::move(*opened) : nullptr;
}
template <typename T>
std::unique_ptr<T> Opened(pc::TextResult<std::unique_ptr<T>> opened) {
  std::string why;
  return Opened(std::move(opened), why);
}
std::unique_ptr<rnd::Source> OpenOrWhy(const rnd::SourceChoice& choice, std::string& why) {
  return Opened(rnd::OpenSource(choice), why);
}

class ScriptedBytes : public rnd::ByteReader {
 public:
  explicit ScriptedBytes(std::deque<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // A few bytes at a time, as a slow device gives them.
  pc::TextResult<std::size_t> Read(std::uint8_t* out, std::size_t n) override {
    if (bytes_.empty()) return std::string("ran dry");
    std::size_t got = 0;
    for (; got < std::min<std::size_t>(n, 3) && !bytes_.empty(); ++got) {
      out[got] = bytes_.front();
      bytes_.pop_front();
    }
    return got;
  }

 private:
  std::deque<std::uint8_t> bytes_;
};

// Bytes that hold the given bits, least significant bit first, padded with
// alternating bits to a whole buffer.
std::deque<std::uint8_t> BytesOfBits(const std::vector<int>& bits, std::size_t total = 4096) {
  std::deque<std::uint8_t> bytes(total, 0x55);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    std::uint8_t& b = bytes[i / 8];
    const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
    b = static_cast<std::uint8_t>(bits[i] ? (b | mask) : (b & ~mask));
  }
  return bytes;
}

TEST(BitSource, CardsComeFromThreeBitsWithFiveToSevenDrawnAgain) {
  // Three bits, first drawn the most significant: 101 (5) and 111 (7) are
  // drawn again, 011 (3) gives symbol 4; then 000 gives 1 and 100 gives 5.
  const std::vector<int> bits = {1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0};
  auto source = rnd::MakeBitSource(std::make_unique<ScriptedBytes>(BytesOfBits(bits)));
  EXPECT_EQ(source->Card(), 4);
  EXPECT_EQ(source->Card(), 1);
  EXPECT_EQ(source->Card(), 5);
}

// n flips drawn as masks, as +1 and -1; empty when the source failed.
std::vector<int> Flips(rnd::Source& source, std::int32_t n) {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(MaskWords(n)) + 1, ~std::uint64_t{0});
  if (!source.FlipMasks(masks.data(), n)) return {};
  EXPECT_EQ(masks[static_cast<std::size_t>(MaskWords(n))], ~std::uint64_t{0}) << "a word past the flips was written";
  std::vector<int> flips;
  for (std::int32_t i = 0; i < n; ++i) flips.push_back(FlipBit(masks.data(), i) ? 1 : -1);
  for (std::int32_t i = n; i < MaskWords(n) * 64; ++i) EXPECT_FALSE(FlipBit(masks.data(), i)) << "bit past the flips";
  return flips;
}

TEST(BitSource, EachFlipAndEachChoiceIsOneBit) {
  const std::vector<int> bits = {1, 0, 0, 1, 1};
  auto source = rnd::MakeBitSource(std::make_unique<ScriptedBytes>(BytesOfBits(bits)));
  EXPECT_EQ(source->Either(), 2);
  EXPECT_EQ(Flips(*source, 4), (std::vector<int>{-1, -1, 1, 1}));
  source->Reseed();  // a true source has nothing to seed: the stream goes on
  // Bits 5 to 7 of the first byte are still the padding's (0x55): 0, 1, 0.
  EXPECT_EQ(source->FlipSum(3), -1);
}

TEST(BitSource, AReaderThatFailsEndsTheSourceWithItsReason) {
  auto source = rnd::MakeBitSource(std::make_unique<ScriptedBytes>(std::deque<std::uint8_t>(100, 0x55)));
  EXPECT_EQ(Flips(*source, 800).size(), 800u) << "every byte the reader gave is used";
  EXPECT_TRUE(Flips(*source, 1).empty());
  EXPECT_EQ(source->Failure(), "ran dry");
}

// ---- The classic generator --------------------------------------------------

// The first ten cards of a session that seeds its source now.
std::vector<int> FirstCards(rnd::Source& source) {
  source.Reseed();
  std::vector<int> cards(10);
  for (int& card : cards) {
    const std::optional<int> drawn = source.Card();
    EXPECT_TRUE(drawn);
    card = drawn.value_or(0);
  }
  return cards;
}

// With the clock standing still, sessions that share the run's generator
// still get fresh seeds (the second waits for the clock to move); sessions
// with generators of their own take the clock's seeds as they are.
// Sources plainly broken, each refused by the test it fails, and sound ones
// passed: 2500 bytes are the start-up test's 20,000 bits.
TEST(StartupTest, BrokenSourcesAreRefusedByTheTestTheyFail) {
  std::mt19937_64 mix(20261224);
  auto bytesOf = [&](double chanceOfOne) {
    std::bernoulli_distribution one(chanceOfOne);
    std::deque<std::uint8_t> bytes(2600, 0);
    for (std::uint8_t& b : bytes)
      for (int bit = 0; bit < 8; ++bit) b = static_cast<std::uint8_t>(b | (one(mix) ? 1u << bit : 0u));
    return bytes;
  };
  // A fair source whose every eighth bit sticks at 1: a bias of 9/16 with
  // runs far below the repetition cutoff.
  std::deque<std::uint8_t> stuckBit = bytesOf(0.5);
  for (std::uint8_t& b : stuckBit) b |= 0x80;
  struct Case {
    const char* what;
    std::deque<std::uint8_t> bytes;
    std::string failure;
  } cases[] = {
      {"constant", std::deque<std::uint8_t>(2600, 0x00), "failed the repetition count test"},
      {"biased 3 to 2", bytesOf(0.6), "failed the adaptive proportion test"},
      {"one bit of eight stuck", stuckBit, "failed the frequency test"},
      {"stuck alternating", std::deque<std::uint8_t>(2600, 0xAA), "failed the runs test"},
      {"clumping: 4 ones, 4 zeros", std::deque<std::uint8_t>(2600, 0x0F), "failed the runs test"},
      {"fair", bytesOf(0.5), ""},
      {"too short", std::deque<std::uint8_t>(100, 0x5A), "ran dry"},
  };
  for (Case& c : cases) {
    auto source = rnd::MakeBitSource(std::make_unique<ScriptedBytes>(std::move(c.bytes)));
    const pc::TextResult<> tested = rnd::RunStartupTest(*source);
    EXPECT_EQ(tested.ok(), c.failure.empty()) << c.what;
    EXPECT_EQ(tested.error(), c.failure) << c.what;
  }
}

TEST(ClassicSource, SessionsOfARunGetFreshSeedsFromItsGenerator) {
  pc::Headless h = testenv::StartSession();
  h.clock.Set(pc::LocalTime{1990, 5, 3, 15, 0, 0, 0});  // it moves only when the program sleeps
  const rnd::RunSource run;
  // The second session's from a copy, as the run hands one to each session.
  const std::unique_ptr<rnd::Source> first = Opened(run.OpenSession()),
                                     second = Opened(rnd::RunSource(run).OpenSession());
  EXPECT_NE(FirstCards(*first), FirstCards(*second));
  const std::unique_ptr<rnd::Source> own = Opened(rnd::OpenSource({})), another = Opened(rnd::OpenSource({}));
  EXPECT_EQ(FirstCards(*own), FirstCards(*another));
  const std::unique_ptr<rnd::Source> ofItsOwn = Opened(rnd::RunSource().OpenSession()),
                                     alsoOfItsOwn = Opened(rnd::RunSource().OpenSession());
  EXPECT_EQ(FirstCards(*ofItsOwn), FirstCards(*alsoOfItsOwn));
}

// The system's generator, opened anew after a health-test alarm: a fair
// source raises one in about every 2^21 bits (the tests' false-positive
// rate), which over the hundreds of thousands of bits drawn here may
// happen; more than a few would be a fault.
class RenewedSystemSource {
 public:
  template <typename Draw>
  void Take(Draw draw) {
    while (!draw(*source_)) {
      ASSERT_NE(source_->Failure().find("test"), std::string::npos) << source_->Failure();
      ASSERT_LT(++alarms_, 4) << "far more health-test alarms than a fair source gives";
      Open();
    }
  }

 private:
  void Open() {
    std::string why;
    source_ = OpenOrWhy(rnd::SourceChoice{rnd::SourceChoice::Kind::kSystem, ""}, why);
    ASSERT_TRUE(source_) << why;
  }
  std::unique_ptr<rnd::Source> source_ = [] {
    std::string why;
    return OpenOrWhy(rnd::SourceChoice{rnd::SourceChoice::Kind::kSystem, ""}, why);
  }();
  int alarms_ = 0;
};

TEST(SystemSource, CardsAreUniformAndFlipsBalanced) {
  RenewedSystemSource source;
  constexpr int kCards = 50000;
  int counts[6] = {};
  for (int i = 0; i < kCards; ++i) {
    int symbol = 0;
    source.Take([&](rnd::Source& s) {
      const std::optional<int> drawn = s.Card();
      symbol = drawn.value_or(0);
      return drawn.has_value();
    });
    ASSERT_GE(symbol, 1);
    ASSERT_LE(symbol, 5);
    ++counts[symbol];
  }
  // Chi-square with 4 degrees of freedom: 0.1% of fair sources exceed 18.47.
  double chi2 = 0;
  for (int k = 1; k <= 5; ++k) chi2 += (counts[k] - kCards / 5.0) * (counts[k] - kCards / 5.0) / (kCards / 5.0);
  EXPECT_LT(chi2, 18.47);
  // Five standard deviations of a sum of 100000 fair flips: 1581.
  long sum = 0;
  source.Take([&](rnd::Source& s) {
    const std::vector<int> flips = Flips(s, 100000);
    for (int f : flips) sum += f;
    return !flips.empty();
  });
  EXPECT_LT(std::labs(sum), 1581);
  std::int64_t summed = 0;
  source.Take([&](rnd::Source& s) {
    const std::optional<std::int64_t> drawn = s.FlipSum(100000);
    summed = drawn.value_or(0);
    return drawn.has_value();
  });
  EXPECT_LT(std::llabs(summed), 1581);
}

// A signal that arrives while the generator is read (the terminal resized,
// a timer) interrupts the read; it is tried again, not taken for a failure.
TEST(SystemSource, AReadInterruptedByASignalIsTriedAgain) {
  std::string why;
  const std::unique_ptr<rnd::Source> source = OpenOrWhy(rnd::SourceChoice{rnd::SourceChoice::Kind::kSystem, ""}, why);
  ASSERT_TRUE(source) << why;
  interruptionsToCome = 3;
  const int symbol = source->Card().value_or(0);
  EXPECT_EQ(source->Failure(), "");
  EXPECT_EQ(interruptionsToCome, 0) << "the source reads through getrandom";
  EXPECT_GE(symbol, 1);
  EXPECT_LE(symbol, 5);
  EXPECT_EQ(source->Failure(), "");
}

// ---- Devices ------------------------------------------------------------------

rnd::SourceChoice Device(const std::string& path) { return {rnd::SourceChoice::Kind::kDevice, path}; }

TEST(DeviceSource, ZeroBytesFailTheRepetitionTestAtTheFortyFirstBit) {
  testenv::TempDir dir;
  testenv::WriteFile(dir / "zeros", std::string(4096, '\0'));
  for (const std::string& path : {std::string("/dev/zero"), dir / "zeros"}) {
    std::string why;
    auto source = OpenOrWhy(Device(path), why);
    ASSERT_TRUE(source) << why;
    EXPECT_EQ(Flips(*source, 40), std::vector<int>(40, -1)) << path;
    EXPECT_TRUE(Flips(*source, 1).empty()) << path;
    EXPECT_EQ(source->Failure(), "failed the repetition count test");
  }
}

TEST(DeviceSource, MissingDeviceIsRefusedWithItsName) {
  std::string why;
  EXPECT_FALSE(OpenOrWhy(Device("/nonexistent/hwrng"), why));
  EXPECT_NE(why.find("cannot open /nonexistent/hwrng"), std::string::npos) << why;
}

// A directory opens for reading but never gives a byte: it is refused when
// the source opens, as a missing path is, not at its first read.
TEST(DeviceSource, ADirectoryIsRefusedWhenTheSourceOpens) {
  testenv::TempDir dir;
  std::string why;
  EXPECT_FALSE(OpenOrWhy(Device(dir.path()), why));
  EXPECT_EQ(why, "cannot read " + dir.path() + " (it is a directory)");
}

// A FIFO fed by the test: the generator that stops answering, and the one
// that goes away.
class Fifo : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "rng";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  void Feed(std::size_t n) {
    std::string bytes(n, '\x55');
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(n));
  }
  testenv::TempDir dir;
  std::string path;
  int writer = -1;
};

TEST_F(Fifo, ADeviceSilentForASecondEndsTheSource) {
  std::string why;
  auto source = OpenOrWhy(Device(path), why);
  ASSERT_TRUE(source) << why;
  writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  Feed(512);  // one buffer's worth, then nothing
  ASSERT_EQ(Flips(*source, 512 * 8).size(), 512u * 8);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Flips(*source, 1).empty());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(source->Failure(), "did not answer within a second");
  EXPECT_GE(waited, std::chrono::milliseconds(rnd::kDeviceTimeoutMilliseconds));
  ::close(writer);
}

TEST_F(Fifo, ADeviceThatClosesEndsTheSource) {
  std::string why;
  auto source = OpenOrWhy(Device(path), why);
  ASSERT_TRUE(source) << why;
  writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  Feed(100);
  ::close(writer);
  EXPECT_EQ(Flips(*source, 800).size(), 800u) << "every byte sent is used";
  EXPECT_TRUE(Flips(*source, 1).empty());
  EXPECT_EQ(source->Failure(), "came to the end of its data");
}

// A serial generator: the bytes arrive untranslated (no CR to LF, no line
// editing, no signals from control characters) and the line's modes come
// back when the source is closed.
TEST(DeviceSource, ATerminalLineIsReadRawAndGivenBackAsItWas) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  termios before{};
  {
    const int probe = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(::tcgetattr(probe, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u) << "a fresh line starts in canonical mode";
    std::string why;
    auto reader = Opened(rnd::OpenDeviceReader(slave), why);
    ASSERT_TRUE(reader) << why;
    termios during{};
    ASSERT_EQ(::tcgetattr(probe, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & ICRNL, 0u);
    const std::string sent = "\r\n\x03\x7f\x11\x13\x04\xff";
    ASSERT_EQ(::write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::vector<std::uint8_t> got(64);
    const pc::TextResult<std::size_t> n = reader->Read(got.data(), got.size());
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(*n)), sent);
    reader.reset();
    termios after{};
    ASSERT_EQ(::tcgetattr(probe, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(probe);
  }
  ::close(master);
}

}  // namespace
