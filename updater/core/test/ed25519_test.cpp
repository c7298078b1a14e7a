#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/trusted_key.h"

namespace torquenix::update {
namespace {

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(index, 2)), nullptr, 16)));
  }
  return bytes;
}

std::array<std::uint8_t, 32> Key(std::string_view hex) {
  std::array<std::uint8_t, 32> key{};
  const auto bytes = FromHex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Vector {
  const char* name;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1 (Ed25519).
constexpr Vector kRfc8032[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "5"
     "5141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2"
     "a"
     "9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17a"
     "d9bef1177331a704"},
};

TEST(Ed25519Test, VerifiesThePublishedVectors) {
  for (const Vector& v : kRfc8032) {
    EXPECT_TRUE(VerifyEd25519(Key(v.public_key), Text(FromHex(v.message)), FromHex(v.signature))) << v.name;
  }
}

TEST(Ed25519Test, RefusesEveryChangeToAVector) {
  for (const Vector& v : kRfc8032) {
    const auto key = Key(v.public_key);
    const std::string message = Text(FromHex(v.message));
    const auto signature = FromHex(v.signature);
    // Another message: one byte more, or the last one changed.
    EXPECT_FALSE(VerifyEd25519(key, message + "x", signature)) << v.name;
    if (!message.empty()) {
      std::string changed = message;
      changed.back() ^= 1;
      EXPECT_FALSE(VerifyEd25519(key, changed, signature)) << v.name;
    }
    // A bit of the signature's R, and of its S.
    for (const std::size_t at : {0u, 40u}) {
      auto changed = signature;
      changed[at] ^= 0x10;
      EXPECT_FALSE(VerifyEd25519(key, message, changed)) << v.name << " byte " << at;
    }
    // Another vector's key.
    const auto other = Key(kRfc8032[(&v - kRfc8032 + 1) % std::size(kRfc8032)].public_key);
    EXPECT_FALSE(VerifyEd25519(other, message, signature)) << v.name;
    // A signature cut short or made longer.
    EXPECT_FALSE(VerifyEd25519(key, message, std::span(signature).first(63))) << v.name;
    auto longer = signature;
    longer.push_back(0);
    EXPECT_FALSE(VerifyEd25519(key, message, longer)) << v.name;
  }
}

TEST(Ed25519Test, RefusesANonCanonicalS) {
  // S + L (the group's order) verifies with a lax reader; RFC 8032 section 5.1.7 demands S < L.
  const Vector& v = kRfc8032[0];
  auto signature = FromHex(v.signature);
  const auto order = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (std::size_t index = 0; index < 32; ++index) {
    const unsigned sum = signature[32 + index] + order[index] + carry;
    signature[32 + index] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);
  EXPECT_FALSE(VerifyEd25519(Key(v.public_key), "", signature));
}

TEST(KeyIdTest, IsTheFirstSixteenHexDigitsOfTheKeysSha256) {
  // printf d75a98...511a | xxd -r -p | sha256sum
  EXPECT_EQ(KeyIdOf(Key(kRfc8032[0].public_key)), "21fe31dfa154a261");
  EXPECT_EQ(KeyIdOf(Key(std::string(64, '0'))), "66687aadf862bd77");
}

}  // namespace
}  // namespace torquenix::update
