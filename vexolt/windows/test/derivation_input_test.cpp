// The price of the PKCS#12 key derivation's passes over the password and the salt: the password's
// length as OpenSSL's own conversion makes it, and the blocks of the digest (published block sizes:
// SHA-1 and SHA-256 64 bytes, SHA-512 128, SHA3-256 136) that each run hashes.

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "derivation_work.h"
#include "openssl_owners.h"

namespace vexolt {
namespace {

using AlgorithmPtr = std::unique_ptr<X509_ALGOR, OpenSslDeleter<X509_ALGOR_free>>;

std::string Repeated(const std::string& text, int count) {
  std::string repeated;
  for (int index = 0; index < count; ++index) {
    repeated += text;
  }
  return repeated;
}

// 1,024 characters outside the BMP: the longest password the plugin takes, in the most UTF-16.
const std::string kLongest = Repeated("\xF0\x9F\x98\x80", 1024);

// What OpenSSL's PKCS#12 key derivation hashes for |password|: the bytes its conversion writes.
std::int64_t OpenSslConvertedBytes(const std::string& password) {
  unsigned char* converted = nullptr;
  int length = 0;
  if (!OPENSSL_utf82uni(password.c_str(), -1, &converted, &length)) {
    ADD_FAILURE() << "OpenSSL did not convert the password";
    return -1;
  }
  OPENSSL_free(converted);
  return length;
}

TEST(Pkcs12PasswordBytesTest, IsWhatOpenSslsConversionWrites) {
  const std::vector<std::string> passwords = {
      "",
      "weights",
      "\xC3\xA7\xC3\xA3",                      // U+00E7 U+00E3: one UTF-16 character each
      "\xE2\x82\xAC",                          // U+20AC
      "\xF0\x9F\x98\x80",                      // U+1F600: a surrogate pair
      "a\xF4\x8F\xBF\xBF" "b",                 // U+10FFFF, the last code point
      kLongest,
      // Not UTF-8: OpenSSL then widens every byte.
      "\xFF",
      "ab\x80",                                // a stray continuation byte
      "p" + std::string(4096, '\x80'),         // one character by the plugin's count, 4,097 bytes
      "\xC0\x80",                              // an overlong NUL
      "\xED\xA0\x80",                          // a surrogate written in UTF-8
      "\xF4\x90\x80\x80",                      // past U+10FFFF
      "\xE2\x82",                              // cut short
      "\xF8\x88\x80\x80\x80",                  // a five-byte form
      "ok\xE2\x82\xAC\xFF",                    // valid at first
  };
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password.size());
    EXPECT_EQ(Pkcs12PasswordBytes(password.c_str()), OpenSslConvertedBytes(password));
  }
  EXPECT_EQ(Pkcs12PasswordBytes(kLongest.c_str()), 4098);
  EXPECT_EQ(Pkcs12PasswordBytes(nullptr), 0);
}

unsigned char kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

AlgorithmPtr Pbe(int scheme_nid, int salt_length = sizeof kSalt) {
  std::vector<unsigned char> salt(static_cast<std::size_t>(salt_length), 7);
  return AlgorithmPtr(PKCS5_pbe_set(scheme_nid, 1, salt.data(), salt_length));
}

std::int64_t InputThousandths(const AlgorithmPtr& algorithm, const char* password) {
  EXPECT_TRUE(algorithm);
  if (!algorithm) {
    return -1;
  }
  const PassWork work = DecryptionInputWork(algorithm.get(), password);
  EXPECT_TRUE(work.supported);
  return work.thousandths;
}

// Each run hashes the salt's and the password's blocks: RC2-128 runs twice (its 16-byte key, its
// 8-byte IV, 20 bytes of SHA-1 each), 3DES three times (24 and 8), RC4-128 once (16, no IV). The
// 8-byte salt is one block; "weights" (16 bytes in UTF-16) one; the longest password 65.
TEST(DecryptionInputWorkTest, ChargesEveryRunTheBlocksOfSaltAndPassword) {
  const std::int64_t rc4_short = InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4), "weights");
  ASSERT_GT(rc4_short, 0);
  EXPECT_EQ(rc4_short % 2, 0);
  const std::int64_t block = rc4_short / 2;
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4), kLongest.c_str()), 66 * block);
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC2_CBC), kLongest.c_str()), 2 * 66 * block);
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And3_Key_TripleDES_CBC), kLongest.c_str()), 3 * 66 * block);
  // 64 bytes of salt are one block, 65 two; "no password" is no bytes, only the salt's block.
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4, 64), "weights"), 2 * block);
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4, 65), "weights"), 3 * block);
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4), nullptr), block);
  // "" is its terminating NUL: one block.
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4), ""), 2 * block);
  // Not UTF-8: two bytes per byte, 4,097 bytes of password are 8,196 with the NUL, 129 blocks.
  const std::string widened = "p" + std::string(4096, '\x80');
  EXPECT_EQ(InputThousandths(Pbe(NID_pbe_WithSHA1And128BitRC4), widened.c_str()), 129 * block + block);
}

TEST(DecryptionInputWorkTest, OtherSchemesHashNoConvertedPassword) {
  // PBES2 (PBKDF2 takes the password's bytes as its HMAC key) and PBKDF1.
  AlgorithmPtr pbes2(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), 1, kSalt, sizeof kSalt, nullptr, NID_hmacWithSHA256));
  EXPECT_EQ(InputThousandths(pbes2, kLongest.c_str()), 0);
  EXPECT_EQ(InputThousandths(Pbe(NID_pbeWithSHA1AndDES_CBC), kLongest.c_str()), 0);
}

// A bundle with MacData for |digest|, set up without computing the MAC.
Pkcs12Ptr WithMac(const EVP_MD* digest, int salt_length = sizeof kSalt) {
  std::vector<unsigned char> salt(static_cast<std::size_t>(salt_length), 7);
  Pkcs12Ptr bundle(PKCS12_init(NID_pkcs7_data));
  if (!bundle || PKCS12_setup_mac(bundle.get(), 1, salt.data(), salt_length, digest) != 1) {
    return nullptr;
  }
  return bundle;
}

std::int64_t MacInputThousandths(const Pkcs12Ptr& bundle, const char* password) {
  EXPECT_TRUE(bundle);
  if (!bundle) {
    return -1;
  }
  const PassWork work = MacInputWork(bundle.get(), password);
  EXPECT_TRUE(work.supported);
  return work.thousandths;
}

// The MAC key is one run of the MAC's own digest, over blocks of that digest's size: 4,098 bytes are
// 65 blocks of 64 bytes, 33 of 128, 31 of 136.
TEST(MacInputWorkTest, ChargesTheBlocksOfTheMacDigest) {
  const struct {
    const EVP_MD* digest;
    std::int64_t longest_blocks;
  } cases[] = {{EVP_sha1(), 65}, {EVP_sha256(), 65}, {EVP_sha512(), 33}, {EVP_sha3_256(), 31}};
  for (const auto& [digest, longest_blocks] : cases) {
    SCOPED_TRACE(EVP_MD_get0_name(digest));
    const std::int64_t short_password = MacInputThousandths(WithMac(digest), "weights");
    ASSERT_GT(short_password, 0);
    EXPECT_EQ(short_password % 2, 0);
    const std::int64_t block = short_password / 2;
    EXPECT_EQ(MacInputThousandths(WithMac(digest), kLongest.c_str()), (longest_blocks + 1) * block);
    EXPECT_EQ(MacInputThousandths(WithMac(digest), nullptr), block);
  }
}

}  // namespace
}  // namespace vexolt
