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

}  // namespace
