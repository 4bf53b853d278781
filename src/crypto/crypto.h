// Hashes, message authentication, signatures and strong random bytes, over
// libgcrypt (which builds for Linux and for Windows alike). Byte strings are
// held in std::string; Hex turns them into lower-case hex digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace crypto {

inline constexpr std::size_t kSha256Bytes = 32;
inline constexpr std::size_t kEd25519SeedBytes = 32;
inline constexpr std::size_t kEd25519PublicBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

std::string Hex(std::string_view bytes);
// The bytes of an even number of hex digits (either case); nothing for any other text.
std::optional<std::string> FromHex(std::string_view hex);

// SHA-256 taken piece by piece, as the bytes go by.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything given so far, as 32 bytes; more may follow.
  std::string Digest() const;
  std::string HexDigest() const { return Hex(Digest()); }

 private:
  void* handle_ = nullptr;
};

// SHA-256 of a text, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// HMAC-SHA-256 of a message under a key: 32 bytes.
std::string HmacSha256(std::string_view key, std::string_view message);
// Constant-time comparison of two byte strings of the same length.
bool SameBytes(std::string_view a, std::string_view b);

// Bytes from the library's strong random generator (seeded by the system).
std::string RandomBytes(std::size_t count);

// An Ed25519 signing key: its 32-byte secret seed and 32-byte public key.
struct Ed25519Key {
  std::string seed;
  std::string publicKey;
};
Ed25519Key NewEd25519Key();
// The key of a 32-byte seed; nothing for a seed of any other length.
std::optional<Ed25519Key> Ed25519KeyOfSeed(std::string_view seed);
// The 64-byte signature of a message.
std::string SignEd25519(const Ed25519Key& key, std::string_view message);
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace crypto
