// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "crypto/crypto.h"

namespace {

using telelink::Message;

// The error number of a receipt; the message received goes into got.
int Received(pc::Result<Message, int> received, Message& got) {
  // On an error `got` keeps what it held before, so check the returned number before reading it.
  if (received) got = *received;
  return received.error();
}

// The error number of a pairing; the link it paired goes into link.
int Paired(pc::Result<telelink::Link, int> paired, telelink::Link& link) {
  // Only the link is moved out, and the error number can still be read afterwards. If pairing
  // failed, `link` stays as the caller passed it.
  if (paired) link = std::move(*paired);
  return paired.error();
}

// Port 0 lets the host choose a free port, so tests running side by side do not collide. The
// chosen number has to be read back from the listener.
pc::NetAddress Loopback(std::uint16_t port = 0) { return {"127.0.0.1", port}; }

// A sender's listener on a free loopback port.
struct TestSender {
  telelink::Listener listener;
  std::uint16_t port = 0;
  TestSender() {
    // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be used
    // in a constructor.
    EXPECT_EQ(listener.Listen(Loopback()), pc::kNoError);
    port = listener.Port();
  }
  // Pairs the next station with the code on a thread of its own; its error
  // number, the link paired when there is none.
  std::future<int> PairInBackground(const std::string& code, telelink::Link& link) {
    // Pairing needs both ends at work at once, so the sender waits here while the test's own
    // thread connects. `link` and this object must outlive the task. The tests declare them before
    // the future, whose destructor waits for the task, so even an early return from a failed
    // ASSERT is in order.
    return std::async(std::launch::async, [this, code, &link] {
      std::string peer;
      return Paired(listener.PairNext(5000, code, peer), link);
    });
  }
};

TEST(Pairing, TheRightCodePairsAndMessagesTravelBothWays) {
  TestSender sender;
  const std::string code = telelink::NewPairingCode();
  telelink::Link atSender, atSubject;
  auto paired = sender.PairInBackground(code, atSender);
  // Typed in small letters, without the dashes, with O for 0 and l for 1.
  std::string typed;
  for (char c : code) {
    if (c == '-') continue;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    typed += c == '0' ? 'O' : c == '1' ? 'l' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Connect first and collect the sender's result after: waiting on the future beforehand would
  // only run into the sender's timeout.
  ASSERT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), typed), atSubject), pc::kNoError);
  ASSERT_EQ(paired.get(), pc::kNoError);

  Message target;
  target.kind = Message::Kind::kTarget;
  target.set = 2;
  target.card = 25;
  target.symbol = 4;
  ASSERT_EQ(atSubject.Send(target), pc::kNoError);
  Message got;
  ASSERT_EQ(Received(atSender.Receive(2000), got), pc::kNoError);
  EXPECT_EQ(got.kind, Message::Kind::kTarget);
  EXPECT_EQ(got.set, 2);
  EXPECT_EQ(got.card, 25);
  EXPECT_EQ(got.symbol, 4);
  Message sent;
  sent.kind = Message::Kind::kSent;
  sent.set = 2;
  sent.card = 25;
  ASSERT_EQ(atSender.Send(sent), pc::kNoError);
  ASSERT_EQ(Received(atSubject.Receive(2000), got), pc::kNoError);
  EXPECT_EQ(got.kind, Message::Kind::kSent);
  EXPECT_EQ(got.card, 25);
  // Both messages have been taken, so an open but idle link must report a timeout and not a closed
  // connection.
  EXPECT_EQ(Received(atSubject.Receive(50), got), pc::kNetTimedOut);
}

TEST(Pairing, AWrongCodeIsRefusedAtBothEnds) {
  TestSender sender;
  const std::string code = telelink::NewPairingCode();
  std::string wrong = code;
  // The replacement is also a letter of the code alphabet and always differs from the old one. The
  // code stays well-formed and is refused by the pairing itself, not for its form.
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  telelink::Link atSender, atSubject;
  auto paired = sender.PairInBackground(code, atSender);
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), wrong), atSubject), telelink::kLinkWrongCode);
  EXPECT_EQ(paired.get(), telelink::kLinkWrongCode);
  EXPECT_FALSE(atSubject.IsOpen());
  EXPECT_FALSE(atSender.IsOpen());
  // A text that is no code is refused before anything travels.
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), "1234"), atSubject), telelink::kLinkWrongCode);
}

TEST(Pairing, AThirdStationIsTurnedAwayWhilePaired) {
  TestSender sender;
  const std::string code = telelink::NewPairingCode();
  telelink::Link atSender, atSubject, atThird;
  auto paired = sender.PairInBackground(code, atSender);
  ASSERT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), code), atSubject), pc::kNoError);
  ASSERT_EQ(paired.get(), pc::kNoError);
  // The third station may connect at any moment, so others are turned away again and again, 100
  // times at 20 ms, for about 2 seconds in all. Collecting the future below waits until the loop
  // has run out.
  auto turnedAway = std::async(std::launch::async, [&] {
    for (int k = 0; k < 100; ++k) {
      sender.listener.TurnAwayOthers();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // Even with the right code: it is spent, and the sender is paired.
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), code), atThird), telelink::kLinkBusy);
  turnedAway.get();
}

TEST(Pairing, NobodyListeningAndASilentSenderGiveClearErrors) {
  pc::Socket probe;
  ASSERT_EQ(probe.Listen(Loopback()), pc::kNoError);
  // Read before the socket closes, because the same port is tried again afterwards with nobody
  // listening on it.
  const std::uint16_t port = probe.LocalPort();
  telelink::Link link;
  // A listener that never accepts: the connection is made by the host, the
  // pairing gets no answer.
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(port), telelink::NewPairingCode()), link), pc::kNetTimedOut);
  probe.Close();
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(port), telelink::NewPairingCode()), link), pc::kNetRefused);
}

// A third station between the two (each connects to it, believing it the
// other) does its own key agreement with both; without the code it can
// complete neither pairing.
TEST(Pairing, AStationInTheMiddleWithoutTheCodeCompletesNeitherSide) {
  TestSender sender;
  telelink::Listener middle;
  ASSERT_EQ(middle.Listen(Loopback()), pc::kNoError);
  const std::string code = telelink::NewPairingCode();
  telelink::Link atSender, atSubject, middleAsSender, middleAsReceiver;
  // The sender's wait of 5000 starts here and also covers the first half of the test, so the
  // middle's dealings with the subject must end within it.
  auto senderSide = sender.PairInBackground(code, atSender);
  auto middleSide = std::async(std::launch::async, [&] {
    std::string peer;
    // The middle makes up a code of its own. With 16 characters from an alphabet of 32 there are
    // 2^80 codes, so hitting the right one by chance can be left out of account.
    return Paired(middle.PairNext(5000, telelink::NewPairingCode(), peer), middleAsSender);
  });
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(middle.Port()), code), atSubject), telelink::kLinkWrongCode);
  EXPECT_EQ(middleSide.get(), telelink::kLinkWrongCode);
  EXPECT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), telelink::NewPairingCode()), middleAsReceiver),
            telelink::kLinkWrongCode);
  EXPECT_EQ(senderSide.get(), telelink::kLinkWrongCode);
}

TEST(Link, AClosedConnectionEndsTheLink) {
  TestSender sender;
  const std::string code = telelink::NewPairingCode();
  telelink::Link atSender, atSubject;
  auto paired = sender.PairInBackground(code, atSender);
  ASSERT_EQ(Paired(telelink::ConnectAndPair(Loopback(sender.port), code), atSubject), pc::kNoError);
  ASSERT_EQ(paired.get(), pc::kNoError);
  atSender.Close();
  Message got;
  // A close at the other end is told apart from silence, which would be kNetTimedOut, and it
  // closes this end's link as well.
  EXPECT_EQ(Received(atSubject.Receive(2000), got), pc::kNetClosed);
  EXPECT_FALSE(atSubject.IsOpen());
}

// The code is the same in every call. Two results differ through the random secret and the two
// other random values.
telelink::PairKeys SomeKeys() {
  return telelink::DeriveKeys(crypto::RandomBytes(32), "0123456789ABCDEF", crypto::RandomBytes(32),
                              crypto::RandomBytes(32));
}

TEST(Channel, OpensEachFrameOnceInOrderAndNothingChangedOrTurnedBack) {
  const telelink::PairKeys keys = SomeKeys();
  // The flag chooses the side: a channel made with true opens what one made with false seals,
  // given the same keys.
  telelink::Channel subject(false, keys), sender(true, keys);
  // The initialisers run from left to right, so "one" is sealed before "two" and takes the earlier
  // sequence number.
  const std::string first = subject.Seal("one"), second = subject.Seal("two");
  // A refused frame must leave the channel's state alone: this same frame opens further down, once
  // "one" has been opened and altered copies of it have been turned down.
  EXPECT_FALSE(sender.Open(second).has_value());  // out of order
  EXPECT_EQ(sender.Open(first), "one");
  EXPECT_FALSE(sender.Open(first).has_value());  // twice
  std::string changed = second;
  changed.back() ^= 1;
  EXPECT_FALSE(sender.Open(changed).has_value());
  std::string renumbered = second;
  renumbered[8] ^= 1;  // the sequence number's last byte
  EXPECT_FALSE(sender.Open(renumbered).has_value());
  EXPECT_EQ(sender.Open(second), "two");
  // A frame sent back to its own side does not open there: each direction
  // has its key.
  telelink::Channel otherSubject(false, keys);
  EXPECT_FALSE(otherSubject.Open(subject.Seal("three")).has_value());
  // Keys of another code open nothing.
  telelink::Channel stranger(true, SomeKeys());
  // The frame comes from a new channel and is its first, so its place in the order is right and
  // only the keys can make it fail.
  EXPECT_FALSE(stranger.Open(telelink::Channel(false, keys).Seal("one")).has_value());
}

TEST(Keys, DependOnTheCodeAndTheirPartsDiffer) {
  const std::string secret = crypto::RandomBytes(32), r = crypto::RandomBytes(32), s = crypto::RandomBytes(32);
  const telelink::PairKeys a = telelink::DeriveKeys(secret, "0123456789ABCDEF", r, s);
  // Same secret and random values, with only the code's last character changed from F to G.
  const telelink::PairKeys b = telelink::DeriveKeys(secret, "0123456789ABCDEG", r, s);
  EXPECT_NE(a.confirmReceiver, b.confirmReceiver);
  EXPECT_NE(a.toSender, b.toSender);
  EXPECT_NE(a.toSender, a.toReceiver);
  EXPECT_NE(a.confirmReceiver, a.confirmSender);
  // HKDF worked by hand: the extract with the code as salt, then the first
  // block of the expand.
  const std::string prk = crypto::HmacSha256("0123456789ABCDEF", secret);
  // The info text is the label, "VSPL1", then r and s in that order, followed by the block counter
  // 1. A SHA-256 block has 32 bytes, and the first one is the receiver's confirmation key.
  EXPECT_EQ(a.confirmReceiver, crypto::HmacSha256(prk, std::string("vespran link keys") + "VSPL1" + r + s + '\x01'));
}

TEST(PairingCode, HasFourGroupsOfItsAlphabetAndReadsBack) {
  const std::string code = telelink::NewPairingCode();
  // Four groups of 4 characters and 3 dashes make 19, with the dashes at indexes 4, 9 and 14,
  // where k % 5 is 4.
  ASSERT_EQ(code.size(), 19u);
  for (std::size_t k = 0; k < code.size(); ++k) {
    if (k % 5 == 4) {
      EXPECT_EQ(code[k], '-');
    } else {
      // Digits and capitals without I, L, O and U, 32 in all.
      EXPECT_NE(std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(code[k]), std::string_view::npos);
    }
  }
  EXPECT_NE(code, telelink::NewPairingCode());
  struct Case {
    const char* typed;
    const char* read;
  };
  for (const Case& c :
       {Case{"abcd-efgh-jkmn-pqrs", "ABCDEFGHJKMNPQRS"}, Case{"O0Il 1111 2222 3333", "0011111122223333"},
        Case{"ABCDEFGHJKMNPQR", nullptr}, Case{"ABCDEFGHJKMNPQRSU", nullptr}, Case{"ABCDEFGHJKMNPQRU", nullptr}}) {
    SCOPED_TRACE(c.typed);
    const auto read = telelink::NormalisedCode(c.typed);
    if (c.read == nullptr) {
      EXPECT_FALSE(read.has_value());
    } else {
      EXPECT_EQ(read, c.read);
    }
  }
}

TEST(FrameReader, CutsFramesAcrossPiecesAndRefusesEmptyAndOverLongOnes) {
  telelink::FrameReader reader;
  std::string body;
  const std::string stream = telelink::Frame("abc") + telelink::Frame(std::string(256, 'x'));
  // A frame is a 2-byte length and the body, so "abc" takes 5 bytes. They are fed singly, and the
  // reader is asked before each one, when the frame is still incomplete.
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(reader.Next(body), telelink::FrameReader::Result::kNeedMore);
    reader.Feed(stream.substr(k, 1));
  }
  EXPECT_EQ(reader.Next(body), telelink::FrameReader::Result::kFrame);
  EXPECT_EQ(body, "abc");
  // The second frame takes 258 bytes and comes in two pieces of 100 and 158. Its body of 256 is
  // the longest accepted.
  reader.Feed(stream.substr(5, 100));
  EXPECT_EQ(reader.Next(body), telelink::FrameReader::Result::kNeedMore);
  reader.Feed(stream.substr(105));
  EXPECT_EQ(reader.Next(body), telelink::FrameReader::Result::kFrame);
  EXPECT_EQ(body.size(), 256u);
  telelink::FrameReader empty, tooLong;
  empty.Feed(std::string("\0\0", 2));
  EXPECT_EQ(empty.Next(body), telelink::FrameReader::Result::kBad);
  // As a big-endian length this is 257, one over the limit. It is refused on the length alone,
  // without waiting for a body.
  tooLong.Feed(std::string("\x01\x01", 2));
  EXPECT_EQ(tooLong.Next(body), telelink::FrameReader::Result::kBad);
}

// The bytes of each message, from the layout: a kind letter, then 4-byte
// big-endian numbers.
TEST(Messages, HaveTheirLayoutAndWhatGoesToTheSubjectNamesNoSymbol) {
  Message sending;
  sending.kind = Message::Kind::kSending;
  sending.set = 1;
  sending.card = 7;
  sending.symbol = 3;  // not part of the message
  // A letter and two numbers make 9 bytes, and the symbol set above must not be among them. The
  // length is given because the literal holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(telelink::Encode(sending), std::string("G\0\0\0\1\0\0\0\7", 9));
  Message target = sending;
  target.kind = Message::Kind::kTarget;
  EXPECT_EQ(telelink::Encode(target), std::string("T\0\0\0\1\0\0\0\7\0\0\0\3", 13));
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The refused T differs from the valid one above only in its symbol, 6. The D is a byte short of
  // two numbers, the S has 0 sets, and the R has a byte too many. Text after E may run to 200
  // bytes but not 201.
  for (const Case& c :
       {Case{std::string("R"), true}, Case{std::string("R\0", 2), false},
        Case{std::string("T\0\0\0\1\0\0\0\7\0\0\0\6", 13), false}, Case{std::string("D\0\0\0\1\0\0\0", 8), false},
        Case{std::string("Eany text"), true}, Case{"E" + std::string(200, 'x'), true},
        Case{"E" + std::string(201, 'x'), false}, Case{std::string("S\0\0\0\5\0\0\0\0\0\0\0\1", 13), false},
        Case{std::string("X"), false}, Case{std::string(), false}}) {
    // Shown in hex because the bytes include zeros and other unprintable ones.
    SCOPED_TRACE(crypto::Hex(c.bytes));
    EXPECT_EQ(telelink::Decode(c.bytes).has_value(), c.valid);
  }
  const auto start = telelink::Decode(std::string("S\0\0\0\5\0\0\0\2\0\0\0\3", 13));
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->session, 5);
  EXPECT_EQ(start->sets, 2);
  EXPECT_EQ(start->seconds, 3);
}

TEST(NetAddress, ReadsTheFormsTheCommandLineGives) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  // A bare number is a port with an empty host, and port 0 is accepted. 65535 is the highest port,
  // so 65536 fails. An IPv6 host needs brackets, since in "::1:80" the port cannot be told from
  // the address.
  for (const Case& c :
       {Case{"127.0.0.1:47025", true, "127.0.0.1", 47025}, Case{"[::1]:80", true, "::1", 80}, Case{":0", true, "", 0},
        Case{"4000", true, "", 4000}, Case{"lab-pc:65535", true, "lab-pc", 65535}, Case{"host:65536", false, "", 0},
        Case{"host:", false, "", 0}, Case{"::1:80", false, "", 0}, Case{"[]:80", false, "", 0},
        Case{"host:8x", false, "", 0}, Case{"", false, "", 0}}) {
    SCOPED_TRACE(c.text);
    const std::optional<pc::NetAddress> address = pc::ParseNetAddress(c.text);
    // Fatal, because the address is read below whenever the row is marked valid. Host and port in
    // the refused rows are fillers and are not compared.
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
}

}  // namespace
