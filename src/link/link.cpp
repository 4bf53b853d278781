// SPDX-License-Identifier: GPL-3.0-or-later
// Frames, pairing and the sealed messages of the link between two stations.
#include "link/link.h"

#include <cstdio>

#include "crypto/crypto.h"

namespace telelink {

namespace {

// Pairs two stations over a socket and then carries sealed messages between them. ConnectAndPair
// runs at the receiver and Listener::PairNext at the sender, and their steps must mirror each
// other: 'H' brings the receiver's public key, 'K' the sender's, then each side proves with a 'C'
// frame that it derived the same keys, the receiver first. 'B' and 'N' are refusals. The resulting
// Link owns the socket and a Channel; a message is encoded, sealed and framed on its way out and
// goes through the reverse on arrival. Both ends count messages, so the counters must stay in
// step.
constexpr std::string_view kMagic = "VSPL1";
// The 32 symbols leave out I, L, O and U. NormalisedCode reads the first three as 1, 1 and 0 and
// refuses U.
constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Enters the key derivation, so both stations must use the same text or their confirmations will
// not match.
constexpr std::string_view kKeyContext = "vespran link keys";
constexpr char kSealed = 'S';
constexpr std::size_t kSequenceBytes = 8;
constexpr int kPairingWaitMilliseconds = 10000;
constexpr int kConnectWaitMilliseconds = 5000;
// The longest reason an End message carries.
constexpr std::size_t kMaxEndText = 200;

// Fills from the last byte backwards: 258 in 2 bytes gives 01 02. Bits that do not fit the width
// are dropped, so the caller must choose enough bytes.
std::string BigEndian(std::uint64_t value, std::size_t bytes) {
  std::string text(bytes, '\0');
  for (std::size_t k = bytes; k-- > 0; value >>= 8) text[k] = static_cast<char>(value & 0xff);
  return text;
}

std::uint64_t FromBigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  // Without the cast, a byte from 0x80 up could be negative where char is signed and would set all
  // the higher bits of the value.
  for (const char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
  return value;
}

// Four bytes of direction and eight of sequence number make the 12 bytes the cipher takes. The
// literals contain NUL bytes, hence the explicit length of 4. Seal passes !isSender_ and Open
// isSender_, which gives the same nonce at both ends of one message.
std::string Nonce(bool towardsSender, std::uint64_t sequence) {
  return std::string(towardsSender ? "\x01\x00\x00\x00" : "\x02\x00\x00\x00", 4) + BigEndian(sequence, 8);
}

std::string PairingFrame(char kind, std::string_view payload) {
  return Frame(std::string(kMagic) + kind + std::string(payload));
}

// The payload of a pairing frame of this kind and size, or nothing.
std::optional<std::string> PairingPayload(std::string_view body, char kind, std::size_t size) {
  // The size is compared first and must be exact, so the index of the kind byte is within the body
  // and the caller gets a payload of just the length it asked for.
  if (body.size() != kMagic.size() + 1 + size || body.substr(0, kMagic.size()) != kMagic ||
      body[kMagic.size()] != kind) {
    return std::nullopt;
  }
  return std::string(body.substr(kMagic.size() + 1));
}

// Matches only a frame without payload, such as the refusals 'B' and 'N'.
bool IsPairingFrame(std::string_view body, char kind) { return PairingPayload(body, kind, 0).has_value(); }

// Fixed-width fields of the messages: numbers as 4 bytes, big-endian.
void PutNumber(std::string& out, std::int32_t n) { out += BigEndian(static_cast<std::uint32_t>(n), 4); }

// Leaves the input untouched when fewer than 4 bytes remain. The way through uint32_t mirrors
// PutNumber, so negative numbers survive: -1 travels as FF FF FF FF.
bool TakeNumber(std::string_view& in, std::int32_t& n) {
  if (in.size() < 4) return false;
  n = static_cast<std::int32_t>(static_cast<std::uint32_t>(FromBigEndian(in.substr(0, 4))));
  in.remove_prefix(4);
  return true;
}

// Appends one line of hex per message and opens the file anew each time. An empty path turns
// tracing off, and a file that cannot be opened is passed over without disturbing the link.
void Trace(const std::string& path, std::string_view bytes) {
  if (path.empty()) return;
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", crypto::Hex(bytes).c_str());
    std::fclose(f);
  }
}

// Both sides of the exchange of public keys and confirmations, once the
// public keys are known.
struct Exchange {
  // Must stay declared before publicKey: members are initialised in order of declaration, and the
  // public key is computed from this one.
  std::string secret = crypto::RandomBytes(crypto::kX25519Bytes);
  std::string publicKey = crypto::X25519PublicKey(secret);
};

}  // namespace

std::string LinkErrorText(int error) {
  switch (error) {
    case kLinkForged: return "a message from the other station failed its check";
    case kLinkWrongCode: return "the sender's station refused the pairing code";
    case kLinkBusy: return "the sender's station is already paired with another station";
    case kLinkBadMessage: return "the other station sent what the protocol does not know";
    case kLinkNotASender: return "no sender's station answers at that address";
    case kLinkStopped: return "the other station ended the session";
    // Other numbers are taken as network errors, so the link's own codes must not coincide with
    // those.
    default: return pc::NetErrorText(error);
  }
}

// The length prefix has two bytes and does not count itself; a body of 38 bytes gives a frame of
// 40.
std::string Frame(std::string_view body) { return BigEndian(body.size(), 2) + std::string(body); }

// Takes at most one frame out of the buffer and keeps the rest, so it can be called again before
// more bytes are read. After kBad the buffer is unchanged and the next call fails again, as the
// start of the next frame cannot be known.
FrameReader::Result FrameReader::Next(std::string& body) {
  if (buffer_.size() < 2) return Result::kNeedMore;
  const std::size_t size = FromBigEndian(std::string_view(buffer_).substr(0, 2));
  // Judged as soon as the length is there, so an oversized body is refused without waiting for it
  // to arrive.
  if (size == 0 || size > kMaxFrameBody) return Result::kBad;
  if (buffer_.size() < 2 + size) return Result::kNeedMore;
  body = buffer_.substr(2, size);
  buffer_.erase(0, 2 + size);
  return Result::kFrame;
}

std::string NewPairingCode() {
  const std::string random = crypto::RandomBytes(kCodeSymbols);
  std::string code;
  for (std::size_t k = 0; k < kCodeSymbols; ++k) {
    if (k > 0 && k % 4 == 0) code += '-';
    // 256 is a multiple of the 32 symbols, so the remainder favours none of them.
    code += kCodeAlphabet[static_cast<unsigned char>(random[k]) % kCodeAlphabet.size()];
  }
  return code;
}

// Reduces a typed code to the form used for the keys: "ol-7" becomes "017". Letters are raised to
// capitals first, because the replacements look for capitals only. A foreign character or a wrong
// number of symbols gives nothing.
std::optional<std::string> NormalisedCode(std::string_view typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
    code += c;
  }
  if (code.size() != kCodeSymbols) return std::nullopt;
  return code;
}

// The receiver's key comes first on both sides. Swapping the arguments on one side would change
// the derived keys and the confirmations there.
std::string Transcript(std::string_view receiverPublic, std::string_view senderPublic) {
  return std::string(kMagic) + std::string(receiverPublic) + std::string(senderPublic);
}

// The code and both public keys enter along with the shared secret, so a differing code or an
// exchanged key shows up as a confirmation that does not match.
PairKeys DeriveKeys(std::string_view sharedSecret, std::string_view code, std::string_view receiverPublic,
                    std::string_view senderPublic) {
  const std::string material = crypto::HkdfSha256(
      code, sharedSecret, std::string(kKeyContext) + Transcript(receiverPublic, senderPublic), 4 * 32);
  // Filled by position: the order of the fields in PairKeys decides which 32 bytes serve which
  // purpose, and both stations must agree on it.
  return {material.substr(0, 32), material.substr(32, 32), material.substr(64, 32), material.substr(96, 32)};
}

// One byte of kind, then the fields in the order Decode takes them; a kTarget message is 1 + 3 * 4
// = 13 bytes.
std::string Encode(const Message& m) {
  std::string out(1, static_cast<char>(m.kind));
  switch (m.kind) {
    case Message::Kind::kStart:
      PutNumber(out, m.session);
      PutNumber(out, m.sets);
      PutNumber(out, m.seconds);
      break;
    case Message::Kind::kTarget:
      PutNumber(out, m.set);
      PutNumber(out, m.card);
      PutNumber(out, m.symbol);
      break;
    case Message::Kind::kSending:
    case Message::Kind::kSent:
      PutNumber(out, m.set);
      PutNumber(out, m.card);
      break;
    // Cut to the length Decode accepts, since a longer text would be refused at the other end.
    case Message::Kind::kEnd: out += m.text.substr(0, kMaxEndText); break;
    case Message::Kind::kReady: break;
  }
  return out;
}

std::optional<Message> Decode(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  Message m;
  // An unknown byte is caught by the default case below.
  m.kind = static_cast<Message::Kind>(bytes[0]);
  bytes.remove_prefix(1);
  bool whole = false;
  switch (m.kind) {
    case Message::Kind::kStart:
      // Apart from the ranges, nothing may be left over: a message with extra bytes is refused
      // like one that is too short.
      whole = TakeNumber(bytes, m.session) && TakeNumber(bytes, m.sets) && TakeNumber(bytes, m.seconds) &&
              bytes.empty() && m.sets > 0 && m.seconds >= 0 && m.seconds <= 3600;
      break;
    case Message::Kind::kTarget:
      whole = TakeNumber(bytes, m.set) && TakeNumber(bytes, m.card) && TakeNumber(bytes, m.symbol) && bytes.empty() &&
              m.symbol >= 1 && m.symbol <= 5;
      break;
    case Message::Kind::kSending:
    case Message::Kind::kSent: whole = TakeNumber(bytes, m.set) && TakeNumber(bytes, m.card) && bytes.empty(); break;
    case Message::Kind::kEnd:
      m.text = std::string(bytes);
      whole = bytes.size() <= kMaxEndText;
      break;
    case Message::Kind::kReady: whole = bytes.empty(); break;
    default: return std::nullopt;
  }
  if (!whole) return std::nullopt;
  return m;
}

// The sender's sending key is the receiver's receiving key and the other way round, so the two
// ends must be built with opposite values of isSender.
Channel::Channel(bool isSender, const PairKeys& keys)
    : isSender_(isSender),
      sendKey_(isSender ? keys.toReceiver : keys.toSender),
      receiveKey_(isSender ? keys.toSender : keys.toReceiver) {}

std::string Channel::Seal(std::string_view plaintext) {
  // The header travels in the clear and is passed to the cipher as associated data, so altering
  // the kind or the number makes Open fail.
  const std::string header = std::string(1, kSealed) + BigEndian(sent_, kSequenceBytes);
  const std::string sealed = crypto::SealChaCha20Poly1305(sendKey_, Nonce(!isSender_, sent_), header, plaintext);
  // Advances with each sealed message, so that no nonce is used twice under one key.
  ++sent_;
  return header + sealed;
}

std::optional<std::string> Channel::Open(std::string_view body) {
  // The shortest body is 1 + 8 + 16 = 25 bytes, an empty message with its tag. The test also keeps
  // the substr calls below in range.
  if (body.size() < 1 + kSequenceBytes + crypto::kAeadTagBytes || body[0] != kSealed) return std::nullopt;
  const std::uint64_t sequence = FromBigEndian(body.substr(1, kSequenceBytes));
  // Only the next number is accepted, so a repeated, skipped or reordered message is refused
  // before decryption.
  if (sequence != received_) return std::nullopt;
  std::optional<std::string> plaintext = crypto::OpenChaCha20Poly1305(
      receiveKey_, Nonce(isSender_, sequence), body.substr(0, 1 + kSequenceBytes), body.substr(1 + kSequenceBytes));
  // A message that fails its check does not advance the count.
  if (plaintext) ++received_;
  return plaintext;
}

// Empties the reader before touching the socket, since one read may have brought several frames.
// The waiting time applies to each read, not to the frame as a whole.
pc::Result<std::string, int> ReceiveFrame(pc::Socket& socket, FrameReader& reader, int waitMilliseconds) {
  std::string body;
  for (;;) {
    switch (reader.Next(body)) {
      case FrameReader::Result::kFrame: return body;
      case FrameReader::Result::kBad: return kLinkBadMessage;
      case FrameReader::Result::kNeedMore: break;
    }
    std::string bytes;
    if (int err = socket.Receive(kMaxFrameBody + 2, waitMilliseconds, bytes)) return err;
    reader.Feed(bytes);
  }
}

int Link::Send(const Message& message) {
  const int err = socket_.Send(Frame(channel_.Seal(Encode(message))));
  // The sequence number is already spent and part of the frame may be on its way, so the two ends
  // could no longer agree.
  if (err != pc::kNoError) socket_.Close();
  return err;
}

pc::Result<Message, int> Link::Receive(int waitMilliseconds) {
  const pc::Result<std::string, int> body = ReceiveFrame(socket_, reader_, waitMilliseconds);
  // A timeout is no failure: the socket stays open, and bytes of a partly received frame wait in
  // reader_ for the next call.
  if (body.error() == pc::kNetTimedOut) return pc::kNetTimedOut;
  int err = body.error();
  std::optional<Message> decoded;
  if (body) {
    const std::optional<std::string> plaintext = channel_.Open(*body);
    if (plaintext) {
      Trace(tracePath_, *plaintext);
      decoded = Decode(*plaintext);
    }
    // The order tells the causes apart: a body that does not open is forged, one that opens but
    // does not decode is unknown to the protocol.
    err = !plaintext ? kLinkForged : !decoded ? kLinkBadMessage : pc::kNoError;
  }
  if (decoded) return *decoded;
  // A link that broke, or carried a forged or unknown frame, is not read on.
  socket_.Close();
  return err;
}

pc::Result<Link, int> ConnectAndPair(const pc::NetAddress& address, std::string_view code) {
  // A code that cannot be valid is refused before any connection is made.
  const std::optional<std::string> normalised = NormalisedCode(code);
  if (!normalised) return kLinkWrongCode;
  pc::Socket socket;
  if (int err = socket.Connect(address, kConnectWaitMilliseconds)) return err;
  const Exchange mine;
  if (int err = socket.Send(PairingFrame('H', mine.publicKey))) return err;
  FrameReader reader;
  pc::Result<std::string, int> body = ReceiveFrame(socket, reader, kPairingWaitMilliseconds);
  // Something other than a sender's station may answer here, so an unreadable first reply is
  // reported as such.
  if (!body) return body.error() == kLinkBadMessage ? kLinkNotASender : body.error();
  // Must precede the test for 'K', which would take a busy station for something that is not a
  // sender.
  if (IsPairingFrame(*body, 'B')) return kLinkBusy;
  const std::optional<std::string> senderPublic = PairingPayload(*body, 'K', crypto::kX25519Bytes);
  if (!senderPublic) return kLinkNotASender;
  const std::optional<std::string> shared = crypto::X25519(mine.secret, *senderPublic);
  if (!shared) return kLinkForged;
  const PairKeys keys = DeriveKeys(*shared, *normalised, mine.publicKey, *senderPublic);
  const std::string transcript = Transcript(mine.publicKey, *senderPublic);
  if (int err = socket.Send(PairingFrame('C', crypto::HmacSha256(keys.confirmReceiver, transcript)))) return err;
  body = ReceiveFrame(socket, reader, kPairingWaitMilliseconds);
  if (!body) return body.error();
  if (IsPairingFrame(*body, 'N')) return kLinkWrongCode;
  const std::optional<std::string> confirmation = PairingPayload(*body, 'C', crypto::kSha256Bytes);
  if (!confirmation || !crypto::SameBytes(*confirmation, crypto::HmacSha256(keys.confirmSender, transcript))) {
    return kLinkForged;
  }
  // False marks this end as the receiver; PairNext passes true.
  return Link(std::move(socket), Channel(false, keys));
}

// Makes one attempt with one caller. An error ends that attempt and its socket, while the
// listening socket remains for another call.
pc::Result<Link, int> Listener::PairNext(int waitMilliseconds, std::string_view code, std::string& peer) {
  pc::Socket socket;
  if (int err = socket_.Accept(waitMilliseconds, socket, peer)) return err;
  FrameReader reader;
  pc::Result<std::string, int> body = ReceiveFrame(socket, reader, kPairingWaitMilliseconds);
  if (!body) return body.error();
  const std::optional<std::string> receiverPublic = PairingPayload(*body, 'H', crypto::kX25519Bytes);
  if (!receiverPublic) return kLinkBadMessage;
  const Exchange mine;
  const std::optional<std::string> shared = crypto::X25519(mine.secret, *receiverPublic);
  if (!shared) return kLinkForged;
  if (int err = socket.Send(PairingFrame('K', mine.publicKey))) return err;
  body = ReceiveFrame(socket, reader, kPairingWaitMilliseconds);
  if (!body) return body.error();
  const std::optional<std::string> normalised = NormalisedCode(code);
  // The code is brought to the same form as at the receiver, so hyphens or small letters make no
  // difference to the keys.
  const PairKeys keys = DeriveKeys(*shared, normalised.value_or(std::string(code)), *receiverPublic, mine.publicKey);
  const std::string transcript = Transcript(*receiverPublic, mine.publicKey);
  const std::optional<std::string> confirmation = PairingPayload(*body, 'C', crypto::kSha256Bytes);
  // A mistyped code is noticed here for the first time, as the receiver's keys then differ from
  // these.
  if (!confirmation || !crypto::SameBytes(*confirmation, crypto::HmacSha256(keys.confirmReceiver, transcript))) {
    // The result is ignored, because the pairing has failed whether or not the refusal arrives.
    socket.Send(PairingFrame('N', ""));
    return kLinkWrongCode;
  }
  if (int err = socket.Send(PairingFrame('C', crypto::HmacSha256(keys.confirmSender, transcript)))) return err;
  return Link(std::move(socket), Channel(true, keys));
}

// With a wait of 0 this takes those already waiting and returns when no more are there. Each gets
// 'B', which ConnectAndPair reports as kLinkBusy.
void Listener::TurnAwayOthers() {
  pc::Socket other;
  std::string peer;
  while (socket_.Accept(0, other, peer) == pc::kNoError) {
    other.Send(PairingFrame('B', ""));
    other.Close();
  }
}

}  // namespace telelink
