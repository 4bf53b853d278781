// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/crypto.h"

#include <gcrypt.h>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace crypto {
namespace {

// libgcrypt must be set up once before its first use, from whichever thread
// gets there first. Secure memory is not used: the only long-lived secret is
// the station's signing key, which lives in a file of its own anyway.
void Initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) throw std::runtime_error("libgcrypt is older than the build's");
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// An S-expression that frees itself.
class Sexp {
 public:
  Sexp() = default;
  explicit Sexp(gcry_sexp_t sexp) : sexp_(sexp) {}
  ~Sexp() { gcry_sexp_release(sexp_); }
  Sexp(const Sexp&) = delete;
  Sexp& operator=(const Sexp&) = delete;
  gcry_sexp_t* Out() { return &sexp_; }
  gcry_sexp_t get() const { return sexp_; }

 private:
  gcry_sexp_t sexp_ = nullptr;
};

std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

// The bytes of the token after `name` inside an S-expression.
std::string TokenBytes(gcry_sexp_t sexp, const char* name) {
  Sexp part(gcry_sexp_find_token(sexp, name, 0));
  if (part.get() == nullptr) return {};
  std::size_t size = 0;
  const char* data = gcry_sexp_nth_data(part.get(), 1, &size);
  return data == nullptr ? std::string() : Bytes(data, size);
}

// An EdDSA value is a little-endian number of a fixed width; a width the
// library shortened is padded back with the zero bytes it dropped.
std::string FixedWidth(std::string value, std::size_t width) {
  if (value.size() < width) value.insert(0, width - value.size(), '\0');
  return value;
}

bool BuildSexp(Sexp& out, const char* format, std::string_view a, std::string_view b = {}) {
  return gcry_sexp_build(out.Out(), nullptr, format, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()),
                         b.data()) == 0;
}

}  // namespace

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    const int high = digit(hex[k]), low = digit(hex[k + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

Sha256::Sha256() {
  Initialise();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("SHA-256 is not available");
  handle_ = handle;
}

Sha256::~Sha256() { gcry_md_close(static_cast<gcry_md_hd_t>(handle_)); }

Sha256::Sha256(Sha256&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

void Sha256::Update(std::string_view bytes) {
  gcry_md_write(static_cast<gcry_md_hd_t>(handle_), bytes.data(), bytes.size());
}

std::string Sha256::Digest() const {
  // Reading the digest finishes a handle, so it is read from a copy.
  gcry_md_hd_t copy = nullptr;
  if (gcry_md_copy(&copy, static_cast<gcry_md_hd_t>(handle_)) != 0) throw std::runtime_error("SHA-256 copy failed");
  std::string digest = Bytes(gcry_md_read(copy, GCRY_MD_SHA256), kSha256Bytes);
  gcry_md_close(copy);
  return digest;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.HexDigest();
}

std::string HmacSha256(std::string_view key, std::string_view message) {
  Initialise();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC) != 0) throw std::runtime_error("HMAC is not available");
  gcry_md_setkey(handle, key.data(), key.size());
  gcry_md_write(handle, message.data(), message.size());
  std::string mac = Bytes(gcry_md_read(handle, GCRY_MD_SHA256), kSha256Bytes);
  gcry_md_close(handle);
  return mac;
}

bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t k = 0; k < a.size(); ++k) difference |= static_cast<unsigned char>(a[k] ^ b[k]);
  return difference == 0;
}

std::string RandomBytes(std::size_t count) {
  Initialise();
  std::string bytes(count, '\0');
  gcry_randomize(bytes.data(), bytes.size(), GCRY_STRONG_RANDOM);
  return bytes;
}

Ed25519Key NewEd25519Key() { return *Ed25519KeyOfSeed(RandomBytes(kEd25519SeedBytes)); }

std::optional<Ed25519Key> Ed25519KeyOfSeed(std::string_view seed) {
  if (seed.size() != kEd25519SeedBytes) return std::nullopt;
  Initialise();
  Sexp secret;
  if (!BuildSexp(secret, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", seed)) return std::nullopt;
  gcry_ctx_t context = nullptr;
  if (gcry_mpi_ec_new(&context, secret.get(), nullptr) != 0) return std::nullopt;
  gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", context, 1);
  gcry_ctx_release(context);
  if (q == nullptr) return std::nullopt;
  unsigned int bits = 0;
  const void* data = gcry_mpi_get_opaque(q, &bits);
  std::string publicKey = data == nullptr ? std::string() : Bytes(data, (bits + 7) / 8);
  gcry_mpi_release(q);
  if (publicKey.size() != kEd25519PublicBytes) return std::nullopt;
  return Ed25519Key{std::string(seed), std::move(publicKey)};
}

std::string SignEd25519(const Ed25519Key& key, std::string_view message) {
  Initialise();
  Sexp secret, data, signature;
  if (!BuildSexp(secret, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b) (q %b)))", key.seed, key.publicKey) ||
      !BuildSexp(data, "(data (flags eddsa) (hash-algo sha512) (value %b))", message) ||
      gcry_pk_sign(signature.Out(), data.get(), secret.get()) != 0) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return FixedWidth(TokenBytes(signature.get(), "r"), 32) + FixedWidth(TokenBytes(signature.get(), "s"), 32);
}

namespace {

// libgcrypt (1.10) aborts the process when a public key's encoding, read as
// a little-endian number, is below 2^192: such a key is refused here. A key
// that a station made is one with a chance of 2^-64.
bool Verifiable(std::string_view publicKey) {
  return publicKey.substr(24).find_first_not_of('\0') != std::string_view::npos;
}

}  // namespace

bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != kEd25519PublicBytes || signature.size() != kEd25519SignatureBytes) return false;
  if (!Verifiable(publicKey)) return false;
  Initialise();
  Sexp key, data, sig;
  return BuildSexp(key, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", publicKey) &&
         BuildSexp(data, "(data (flags eddsa) (hash-algo sha512) (value %b))", message) &&
         BuildSexp(sig, "(sig-val (eddsa (r %b) (s %b)))", signature.substr(0, 32), signature.substr(32)) &&
         gcry_pk_verify(sig.get(), data.get(), key.get()) == 0;
}

std::optional<std::string> X25519(std::string_view scalar, std::string_view point) {
  if (scalar.size() != kX25519Bytes || point.size() != kX25519Bytes) return std::nullopt;
  Initialise();
  std::string result(kX25519Bytes, '\0');
  if (gcry_ecc_mul_point(GCRY_ECC_CURVE25519, reinterpret_cast<unsigned char*>(result.data()),
                         reinterpret_cast<const unsigned char*>(scalar.data()),
                         reinterpret_cast<const unsigned char*>(point.data())) != 0) {
    return std::nullopt;
  }
  if (SameBytes(result, std::string(kX25519Bytes, '\0'))) return std::nullopt;
  return result;
}

std::string X25519PublicKey(std::string_view secret) {
  std::string base(kX25519Bytes, '\0');
  base[0] = 9;
  const std::optional<std::string> key = X25519(secret, base);
  if (!key) throw std::runtime_error("X25519 needs a 32-byte secret");
  return *key;
}

std::string HkdfSha256(std::string_view salt, std::string_view secret, std::string_view info, std::size_t length) {
  if (length > 255 * kSha256Bytes) throw std::invalid_argument("HKDF output too long");
  const std::string pseudorandom =
      HmacSha256(salt.empty() ? std::string(kSha256Bytes, '\0') : std::string(salt), secret);
  std::string output, block;
  for (unsigned char counter = 1; output.size() < length; ++counter) {
    block = HmacSha256(pseudorandom, block + std::string(info) + static_cast<char>(counter));
    output += block;
  }
  output.resize(length);
  return output;
}

namespace {

// A ChaCha20-Poly1305 cipher handle set to a key, a nonce and associated
// data; null when the library refuses them.
gcry_cipher_hd_t OpenAead(std::string_view key, std::string_view nonce, std::string_view associated) {
  if (key.size() != kAeadKeyBytes || nonce.size() != kAeadNonceBytes) return nullptr;
  Initialise();
  gcry_cipher_hd_t handle = nullptr;
  if (gcry_cipher_open(&handle, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, 0) != 0) return nullptr;
  if (gcry_cipher_setkey(handle, key.data(), key.size()) != 0 ||
      gcry_cipher_setiv(handle, nonce.data(), nonce.size()) != 0 ||
      gcry_cipher_authenticate(handle, associated.data(), associated.size()) != 0) {
    gcry_cipher_close(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

std::string SealChaCha20Poly1305(std::string_view key, std::string_view nonce, std::string_view associated,
                                 std::string_view plaintext) {
  gcry_cipher_hd_t handle = OpenAead(key, nonce, associated);
  if (handle == nullptr) throw std::invalid_argument("ChaCha20-Poly1305 needs a 32-byte key and a 12-byte nonce");
  std::string sealed(plaintext.size() + kAeadTagBytes, '\0');
  gcry_cipher_final(handle);
  const bool done =
      gcry_cipher_encrypt(handle, sealed.data(), plaintext.size(), plaintext.data(), plaintext.size()) == 0 &&
      gcry_cipher_gettag(handle, sealed.data() + plaintext.size(), kAeadTagBytes) == 0;
  gcry_cipher_close(handle);
  if (!done) throw std::runtime_error("ChaCha20-Poly1305 sealing failed");
  return sealed;
}

std::optional<std::string> OpenChaCha20Poly1305(std::string_view key, std::string_view nonce,
                                                std::string_view associated, std::string_view sealed) {
  if (sealed.size() < kAeadTagBytes) return std::nullopt;
  gcry_cipher_hd_t handle = OpenAead(key, nonce, associated);
  if (handle == nullptr) return std::nullopt;
  const std::size_t size = sealed.size() - kAeadTagBytes;
  std::string plaintext(size, '\0');
  gcry_cipher_final(handle);
  const bool good = gcry_cipher_decrypt(handle, plaintext.data(), size, sealed.data(), size) == 0 &&
                    gcry_cipher_checktag(handle, sealed.data() + size, kAeadTagBytes) == 0;
  gcry_cipher_close(handle);
  if (!good) return std::nullopt;
  return plaintext;
}

}  // namespace crypto
