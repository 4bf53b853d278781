// SPDX-License-Identifier: GPL-3.0-or-later
// The link between the subject's station and the sender's station for the
// Telepathy test with the sender at a station of its own.
//
// On the wire every frame is a two-byte big-endian length and that many
// bytes. Pairing (plain frames, each beginning "VSPL1" and a letter):
//   receiver -> sender  H + the receiver's ephemeral X25519 public key
//   sender -> receiver  K + the sender's ephemeral X25519 public key
//   receiver -> sender  C + HMAC(receiver's confirmation key, transcript)
//   sender -> receiver  C + HMAC(sender's confirmation key, transcript),
//                       or N when the receiver's confirmation was wrong
// (a sender already paired answers any other connection with B). The keys
// come from HKDF-SHA-256 over the X25519 shared secret, salted with the
// one-time pairing code that the sender's screen shows and the subject's
// station is given; the transcript is "VSPL1", both public keys. Each code
// serves one attempt. After pairing every frame is S, an 8-byte sequence
// number (0, 1, 2, ... in each direction) and the message sealed with
// ChaCha20-Poly1305 under its direction's key, the sequence number its
// nonce and associated data: a frame that fails its check, comes out of
// order or twice breaks the link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net.h"
#include "platform/result.h"

namespace telelink {

// The sender's station listens here when no port is given.
inline constexpr std::uint16_t kDefaultPort = 47025;
// The longest frame body either side sends or takes.
inline constexpr std::size_t kMaxFrameBody = 256;

inline constexpr int kLinkForged = 220;      // a frame failed its check, or came out of order
inline constexpr int kLinkWrongCode = 221;   // the sender refused the pairing code
inline constexpr int kLinkBusy = 222;        // the sender is paired with another station
inline constexpr int kLinkBadMessage = 223;  // a frame that is not a message of the protocol
inline constexpr int kLinkNotASender = 224;  // the other side does not speak the protocol
inline constexpr int kLinkStopped = 225;     // the other station ended the session
// The text of a link or network error number.
std::string LinkErrorText(int error);

// ---- Frames --------------------------------------------------------------

std::string Frame(std::string_view body);

// Cuts a byte stream into frame bodies.
class FrameReader {
 public:
  enum class Result { kFrame, kNeedMore, kBad };
  void Feed(std::string_view bytes) { buffer_ += bytes; }
  // The next whole frame's body; kBad for an empty or over-long frame
  // (the stream cannot be read on after it).
  Result Next(std::string& body);

 private:
  std::string buffer_;
};

// ---- Pairing -------------------------------------------------------------

// 16 symbols of 32 (80 bits), shown in four groups: "K7QM-2XWD-9FHT-RB4N".
inline constexpr std::size_t kCodeSymbols = 16;
std::string NewPairingCode();
// A typed code as the key derivation takes it: blanks and dashes dropped,
// letters made capitals, O read as 0 and I and L as 1; nothing unless 16
// symbols of the code's alphabet remain.
std::optional<std::string> NormalisedCode(std::string_view typed);

struct PairKeys {
  std::string confirmReceiver, confirmSender, toSender, toReceiver;
};
PairKeys DeriveKeys(std::string_view sharedSecret, std::string_view code, std::string_view receiverPublic,
                    std::string_view senderPublic);
std::string Transcript(std::string_view receiverPublic, std::string_view senderPublic);

// ---- Messages ------------------------------------------------------------

// What travels after pairing. Towards the sender: Start (the session), a
// Target (its set, card and symbol) and End. Towards the subject's station
// only Ready, Sending and Sent, which name the set and card and nothing of
// the target, and End.
struct Message {
  enum class Kind : char { kStart = 'S', kReady = 'R', kTarget = 'T', kSending = 'G', kSent = 'D', kEnd = 'E' };
  Kind kind = Kind::kEnd;
  std::int32_t session = 0;  // Start
  std::int32_t sets = 0;     // Start
  std::int32_t seconds = 0;  // Start: how long the sender's screen shows each card
  std::int32_t set = 0;      // Target, Sending, Sent
  std::int32_t card = 0;     // Target, Sending, Sent
  std::int32_t symbol = 0;   // Target: 1 to 5
  std::string text;          // End: why
};
std::string Encode(const Message& message);
std::optional<Message> Decode(std::string_view bytes);

// Seals and opens the messages of one side of a paired link.
class Channel {
 public:
  Channel() = default;
  Channel(bool isSender, const PairKeys& keys);
  std::string Seal(std::string_view plaintext);
  // The plaintext of a frame body, or nothing when it fails its check or
  // is not the next in sequence.
  std::optional<std::string> Open(std::string_view body);

 private:
  bool isSender_ = false;
  std::string sendKey_, receiveKey_;
  std::uint64_t sent_ = 0, received_ = 0;
};

// A paired connection. Receive hands each message received, as its bytes,
// to the trace when one is set (the subject's station's trace shows what
// reached it).
class Link {
 public:
  Link() = default;
  Link(pc::Socket socket, Channel channel) : socket_(std::move(socket)), channel_(std::move(channel)) {}
  bool IsOpen() const { return socket_.IsOpen(); }
  int Send(const Message& message);
  // The next message, waiting at most `waitMilliseconds`, or the link or
  // network error number; kNetTimedOut when none came, and the link stays
  // usable.
  [[nodiscard]] pc::Result<Message, int> Receive(int waitMilliseconds);
  void Close() { socket_.Close(); }
  void SetTrace(std::string path) { tracePath_ = std::move(path); }

 private:
  pc::Socket socket_;
  Channel channel_;
  FrameReader reader_;
  std::string tracePath_;
};

// Reads one frame body from a socket through a reader; the error number
// instead when none comes.
[[nodiscard]] pc::Result<std::string, int> ReceiveFrame(pc::Socket& socket, FrameReader& reader, int waitMilliseconds);

// The subject's station: connects to the sender and pairs with the code;
// the paired link, or the error number.
[[nodiscard]] pc::Result<Link, int> ConnectAndPair(const pc::NetAddress& address, std::string_view code);

// The sender's station: listens, pairs one receiver per code.
class Listener {
 public:
  int Listen(const pc::NetAddress& address) { return socket_.Listen(address); }
  std::uint16_t Port() const { return socket_.LocalPort(); }
  // Waits up to `waitMilliseconds` for a station and pairs it with the
  // code, which is spent whatever the outcome: the paired link, or the
  // error number (kNetTimedOut when no station came). `peer` names the
  // station that tried, a pairing it failed too.
  [[nodiscard]] pc::Result<Link, int> PairNext(int waitMilliseconds, std::string_view code, std::string& peer);
  // Answers a station that connects while the sender is paired: busy.
  void TurnAwayOthers();

 private:
  pc::Socket socket_;
};

}  // namespace telelink
