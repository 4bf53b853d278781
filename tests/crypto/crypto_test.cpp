// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(std::string_view hex) { return crypto::FromHex(hex).value(); }

TEST(Sha256, PublishedTestVectors) {
  EXPECT_EQ(crypto::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(crypto::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(crypto::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWholeAndDigestMayBeReadMidway) {
  crypto::Sha256 hash;
  hash.Update("ab");
  EXPECT_EQ(hash.HexDigest(), crypto::Sha256Hex("ab"));
  hash.Update("");
  hash.Update("c");
  EXPECT_EQ(hash.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  crypto::Sha256 moved = std::move(hash);
  moved.Update("d");
  EXPECT_EQ(moved.HexDigest(), crypto::Sha256Hex("abcd"));
}

// RFC 4231, test cases 1 and 2.
TEST(HmacSha256, PublishedTestVectors) {
  EXPECT_EQ(crypto::Hex(crypto::HmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(crypto::Hex(crypto::HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// RFC 8032, section 7.1, tests 1 and 2.
struct Ed25519Vector {
  const char* seed;
  const char* publicKey;
  const char* message;
  const char* signature;
};
constexpr Ed25519Vector kEd25519Vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141"
     "438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d29"
     "1612bb0c00"},
};

TEST(Ed25519, PublishedTestVectors) {
  for (const auto& v : kEd25519Vectors) {
    SCOPED_TRACE(v.seed);
    const auto key = crypto::Ed25519KeyOfSeed(Bytes(v.seed));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(crypto::Hex(key->publicKey), v.publicKey);
    const std::string message = Bytes(v.message);
    const std::string signature = crypto::SignEd25519(*key, message);
    EXPECT_EQ(crypto::Hex(signature), v.signature);
    EXPECT_TRUE(crypto::VerifyEd25519(key->publicKey, message, signature));
  }
}

TEST(Ed25519, RefusesAnyChangedByteAndAForeignKey) {
  const auto key = crypto::NewEd25519Key();
  const auto other = crypto::NewEd25519Key();
  const std::string message = "{\"prev\":\"e3b0\",\"kind\":\"open\"}";
  const std::string signature = crypto::SignEd25519(key, message);
  ASSERT_TRUE(crypto::VerifyEd25519(key.publicKey, message, signature));
  EXPECT_FALSE(crypto::VerifyEd25519(other.publicKey, message, signature));
  std::string changedMessage = message;
  changedMessage[3] ^= 1;
  EXPECT_FALSE(crypto::VerifyEd25519(key.publicKey, changedMessage, signature));
  for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
    std::string changed = signature;
    changed[at] ^= 0x40;
    EXPECT_FALSE(crypto::VerifyEd25519(key.publicKey, message, changed)) << at;
  }
  EXPECT_FALSE(crypto::VerifyEd25519(key.publicKey, message, signature.substr(1)));
  EXPECT_FALSE(crypto::VerifyEd25519("short", message, signature));
  EXPECT_FALSE(crypto::Ed25519KeyOfSeed("too short").has_value());
}

// Public keys of small encodings (a journal can announce any 32 bytes)
// are refused, where the library underneath would end the process.
TEST(Ed25519, KeysOfSmallEncodingsAreRefusedNotFatal) {
  const auto key = crypto::NewEd25519Key();
  const std::string signature = crypto::SignEd25519(key, "m");
  for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{23}}) {
    std::string small(32, '\0');
    small[at] = 1;
    EXPECT_FALSE(crypto::VerifyEd25519(small, "m", signature)) << at;
  }
  EXPECT_FALSE(crypto::VerifyEd25519(std::string(32, '\0'), "m", signature));
  std::string large(32, '\0');
  large[24] = 1;
  EXPECT_FALSE(crypto::VerifyEd25519(large, "m", signature));
}

TEST(Hex, RoundTripsAndRefusesWhatIsNotHex) {
  EXPECT_EQ(crypto::Hex(std::string("\x00\x7f\xff", 3)), "007fff");
  EXPECT_EQ(crypto::FromHex("007FfF"), std::string("\x00\x7f\xff", 3));
  EXPECT_FALSE(crypto::FromHex("abc").has_value());
  EXPECT_FALSE(crypto::FromHex("0g").has_value());
}

TEST(RandomBytes, GivesTheCountAskedAndDiffersBetweenCalls) {
  const std::string a = crypto::RandomBytes(16), b = crypto::RandomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(crypto::SameBytes(a, a));
  EXPECT_FALSE(crypto::SameBytes(a, b));
  EXPECT_FALSE(crypto::SameBytes(a, a.substr(1)));
}

// RFC 7748, section 5.2 (two single multiplications) and section 6.1 (a
// key agreement).
TEST(X25519, PublishedTestVectors) {
  EXPECT_EQ(crypto::Hex(*crypto::X25519(Bytes("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                                        Bytes("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
            "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
  EXPECT_EQ(crypto::Hex(*crypto::X25519(Bytes("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                                        Bytes("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"))),
            "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
  const std::string alice = Bytes("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const std::string bob = Bytes("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  EXPECT_EQ(crypto::Hex(crypto::X25519PublicKey(alice)),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(crypto::Hex(crypto::X25519PublicKey(bob)),
            "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  EXPECT_EQ(crypto::Hex(*crypto::X25519(alice, crypto::X25519PublicKey(bob))), shared);
  EXPECT_EQ(crypto::Hex(*crypto::X25519(bob, crypto::X25519PublicKey(alice))), shared);
}

TEST(X25519, RefusesWrongSizesAndAPointOfSmallOrder) {
  const std::string secret = crypto::RandomBytes(32);
  EXPECT_FALSE(crypto::X25519(secret, std::string(31, '\x09')).has_value());
  EXPECT_FALSE(crypto::X25519(secret.substr(1), crypto::X25519PublicKey(secret)).has_value());
  // u = 0 and u = 1 have small order: every scalar gives the zero result.
  EXPECT_FALSE(crypto::X25519(secret, std::string(32, '\0')).has_value());
  EXPECT_FALSE(crypto::X25519(secret, std::string("\x01") + std::string(31, '\0')).has_value());
}

// RFC 5869, appendix A, test cases 1 and 3.
TEST(HkdfSha256, PublishedTestVectors) {
  const std::string secret(22, '\x0b');
  EXPECT_EQ(
      crypto::Hex(crypto::HkdfSha256(Bytes("000102030405060708090a0b0c"), secret, Bytes("f0f1f2f3f4f5f6f7f8f9"), 42)),
      "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  EXPECT_EQ(crypto::Hex(crypto::HkdfSha256("", secret, "", 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
  EXPECT_EQ(crypto::HkdfSha256("s", secret, "i", 7), crypto::HkdfSha256("s", secret, "i", 42).substr(0, 7));
}

// RFC 8439, section 2.8.2.
TEST(ChaCha20Poly1305, PublishedTestVectorAndAChangedByteRefused) {
  const std::string key = Bytes("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const std::string nonce = Bytes("070000004041424344454647");
  const std::string associated = Bytes("50515253c0c1c2c3c4c5c6c7");
  const std::string plaintext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
      "it.";
  const std::string sealed = crypto::SealChaCha20Poly1305(key, nonce, associated, plaintext);
  EXPECT_EQ(
      crypto::Hex(sealed),
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e06"
      "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d265"
      "86cec64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");
  EXPECT_EQ(crypto::OpenChaCha20Poly1305(key, nonce, associated, sealed), plaintext);
  for (const std::size_t at : {std::size_t{0}, sealed.size() - 1}) {
    std::string changed = sealed;
    changed[at] ^= 1;
    EXPECT_FALSE(crypto::OpenChaCha20Poly1305(key, nonce, associated, changed).has_value()) << at;
  }
  EXPECT_FALSE(crypto::OpenChaCha20Poly1305(key, nonce, "other", sealed).has_value());
  EXPECT_FALSE(crypto::OpenChaCha20Poly1305(key, nonce, associated, sealed.substr(0, 15)).has_value());
}

}  // namespace
