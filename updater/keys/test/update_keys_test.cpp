#include "keys/update_keys.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <vector>

#include "openssl_owners.h"

// The keys compiled in against the file they came from, read here with OpenSSL's PEM reader (the build
// reads it with its own script). The file comes from TORQUENIX_UPDATE_KEYS_FILE.

namespace torquenix::update {
namespace {

TEST(UpdateKeysTest, AreThePublicKeysOfTheConfiguredFile) {
  const char* path = std::getenv("TORQUENIX_UPDATE_KEYS_FILE");
  ASSERT_NE(path, nullptr);
  const vexolt::BioPtr bio(BIO_new_file(path, "r"));
  ASSERT_TRUE(bio) << path;
  std::vector<std::array<std::uint8_t, kEd25519PublicKeyBytes>> expected;
  while (const vexolt::EvpPkeyPtr key{PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)}) {
    std::array<std::uint8_t, kEd25519PublicKeyBytes> raw{};
    std::size_t length = raw.size();
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length), 1);
    ASSERT_EQ(length, raw.size());
    expected.push_back(raw);
  }
  const std::span<const TrustedKey> keys = CompiledInUpdateKeys();
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t index = 0; index < keys.size(); ++index) {
    EXPECT_EQ(keys[index].key, expected[index]) << index;
    EXPECT_EQ(keys[index].keyid, KeyIdOf(keys[index].key)) << index;
  }
}

}  // namespace
}  // namespace torquenix::update
