// SPDX-License-Identifier: GPL-3.0-or-later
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
inline constexpr std::size_t kX25519Bytes = 32;
inline constexpr std::size_t kAeadKeyBytes = 32;
inline constexpr std::size_t kAeadNonceBytes = 12;
inline constexpr std::size_t kAeadTagBytes = 16;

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

// X25519 (RFC 7748): the 32-byte u-coordinate of scalar times point, or
// nothing for inputs that are not 32 bytes or a result that is all zero
// (a point of small order given by the other side).
std::optional<std::string> X25519(std::string_view scalar, std::string_view point);
// The public key of a 32-byte secret: the secret times the base point 9.
std::string X25519PublicKey(std::string_view secret);

// HKDF with HMAC-SHA-256 (RFC 5869): `length` bytes (at most 255 * 32)
// of key material from a secret, a salt and a context text.
std::string HkdfSha256(std::string_view salt, std::string_view secret, std::string_view info, std::size_t length);

// ChaCha20-Poly1305 (RFC 8439) under a 32-byte key and a 12-byte nonce
// used once: the ciphertext followed by the 16-byte tag over it and the
// associated data.
std::string SealChaCha20Poly1305(std::string_view key, std::string_view nonce, std::string_view associated,
                                 std::string_view plaintext);
// The plaintext of a sealed text, or nothing when its tag is wrong.
std::optional<std::string> OpenChaCha20Poly1305(std::string_view key, std::string_view nonce,
                                                std::string_view associated, std::string_view sealed);

}  // namespace crypto
