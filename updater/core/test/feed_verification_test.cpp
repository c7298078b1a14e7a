#include "core/feed_verification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/dsse.h"
#include "core/rfc3339.h"
#include "openssl_owners.h"

// The table of feeds that write_test_feeds.py signs with python3-cryptography: each case a feed, the
// clock and the highest sequence accepted before, the keys trusted when not the table's own, and the
// check that must fail (or "accepted" and the manifest it must read). The folder comes from
// TORQUENIX_TEST_FEEDS.

namespace torquenix::update {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::array<std::uint8_t, kEd25519PublicKeyBytes> KeyFromHex(const std::string& hex) {
  std::array<std::uint8_t, kEd25519PublicKeyBytes> key{};
  EXPECT_EQ(hex.size(), 64u);
  for (std::size_t index = 0; index < key.size() && index * 2 + 2 <= hex.size(); ++index) {
    key[index] = static_cast<std::uint8_t>(std::stoul(hex.substr(index * 2, 2), nullptr, 16));
  }
  return key;
}

std::vector<TrustedKey> KeysOf(const nlohmann::json& entries) {
  std::vector<TrustedKey> keys;
  for (const auto& entry : entries) {
    keys.push_back(TrustedKey{entry["keyid"].get<std::string>(), KeyFromHex(entry["key"].get<std::string>())});
  }
  return keys;
}

class FeedTableTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("TORQUENIX_TEST_FEEDS");
    ASSERT_NE(folder, nullptr) << "TORQUENIX_TEST_FEEDS names the folder of write_test_feeds.py";
    folder_ = folder;
    table_ = nlohmann::json::parse(ReadFile(folder_ + "/cases.json"));
    keys_ = KeysOf(table_["keys"]);
    ASSERT_EQ(keys_.size(), 2u);
  }

  std::string folder_;
  nlohmann::json table_;
  std::vector<TrustedKey> keys_;
};

TEST_F(FeedTableTest, KeyIdsAreThoseComputedWithHashlib) {
  for (const TrustedKey& key : keys_) {
    EXPECT_EQ(KeyIdOf(key.key), key.keyid);
  }
}

TEST_F(FeedTableTest, EachFeedGetsItsVerdict) {
  const std::int64_t now = table_["now"].get<std::int64_t>();
  std::size_t accepted = 0;
  for (const auto& entry : table_["cases"]) {
    const std::string name = entry["name"].get<std::string>();
    FeedContext context{now, std::nullopt};
    if (!entry["highest"].is_null()) {
      context.highest_sequence = entry["highest"].get<std::uint64_t>();
    }
    const std::vector<TrustedKey> keys = entry.contains("keys") ? KeysOf(entry["keys"]) : keys_;
    const FeedVerdict verdict = VerifyFeed(ReadFile(folder_ + "/" + entry["feed"].get<std::string>()), keys, context);
    EXPECT_EQ(FeedCheckName(verdict.check), entry["expect"].get<std::string>()) << name << ": " << verdict.detail;
    EXPECT_EQ(verdict.manifest.has_value(), verdict.check == FeedCheck::kAccepted) << name;
    EXPECT_EQ(verdict.detail.empty(), verdict.check == FeedCheck::kAccepted) << name;
    if (verdict.check == FeedCheck::kAccepted) {
      ++accepted;
    }
    if (!entry.contains("manifest") || !verdict.manifest) {
      continue;
    }
    const auto& expected = entry["manifest"];
    const Manifest& manifest = *verdict.manifest;
    EXPECT_EQ(manifest.product, expected["product"]) << name;
    EXPECT_EQ(manifest.platform, expected["platform"]) << name;
    EXPECT_EQ(manifest.sequence, expected["sequence"].get<std::uint64_t>()) << name;
    EXPECT_EQ(FormatRfc3339Utc(manifest.issued), expected["issued"]) << name;
    EXPECT_EQ(FormatRfc3339Utc(manifest.expires), expected["expires"]) << name;
    EXPECT_EQ(manifest.version, expected["version"]) << name;
    EXPECT_EQ(manifest.build.ToString(), expected["build"]) << name;
    EXPECT_EQ(manifest.critical, expected["critical"].get<bool>()) << name;
    EXPECT_EQ(manifest.notes_url.value_or(""), expected.value("notesUrl", "")) << name;
    EXPECT_EQ(manifest.setup.url, expected["setup"]["url"]) << name;
    EXPECT_EQ(manifest.setup.size, expected["setup"]["size"].get<std::uint64_t>()) << name;
    EXPECT_EQ(manifest.setup.sha256, expected["setup"]["sha256"]) << name;
  }
  // The table is not empty of either kind.
  EXPECT_GE(accepted, 10u);
  EXPECT_GE(table_["cases"].size() - accepted, 50u);
}

// The keys of small order that small_order_keys.py computed over the curve, each with a feed signed for
// it without a private key: the program's OpenSSL verifies each signature, the program refuses each key.
TEST_F(FeedTableTest, KeysOfSmallOrderAreNeverTrusted) {
  std::size_t forgeries = 0;
  for (const auto& entry : table_["cases"]) {
    if (!entry.contains("keys")) {
      continue;
    }
    const std::vector<TrustedKey> keys = KeysOf(entry["keys"]);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(IsSmallOrderEd25519Key(keys[0].key)) << entry["name"];
    const nlohmann::json envelope = nlohmann::json::parse(ReadFile(folder_ + "/" + entry["feed"].get<std::string>()));
    const auto payload = DecodeBase64(envelope["payload"].get<std::string>());
    const auto signature = DecodeBase64(envelope["signatures"][0]["sig"].get<std::string>());
    ASSERT_TRUE(payload && signature && signature->size() == kEd25519SignatureBytes) << entry["name"];
    const std::string message = PreAuthenticationEncoding(envelope["payloadType"].get<std::string>(), *payload);
    // OpenSSL itself, without the program's refusal.
    const vexolt::EvpPkeyPtr key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, keys[0].key.data(), keys[0].key.size()));
    const vexolt::DigestContextPtr context(EVP_MD_CTX_new());
    ASSERT_TRUE(key && context);
    ASSERT_EQ(EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()), 1);
    if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1) {
      ++forgeries;
    }
    EXPECT_FALSE(VerifyEd25519(keys[0].key, message,
                               std::span(reinterpret_cast<const std::uint8_t*>(signature->data()), signature->size())))
        << entry["name"];
  }
  // The neutral point's forgery at least (01 00..00): OpenSSL takes it.
  EXPECT_GE(forgeries, 1u);
  const auto& listed = table_["small_order_keys"];
  EXPECT_EQ(listed.size(), 14u);
  for (const auto& hex : listed) {
    EXPECT_TRUE(IsSmallOrderEd25519Key(KeyFromHex(hex.get<std::string>()))) << hex;
  }
  // Keys of full order are not: the table's own, and each small-order key with its last bit of y moved.
  for (const TrustedKey& key : keys_) {
    EXPECT_FALSE(IsSmallOrderEd25519Key(key.key)) << key.keyid;
  }
  for (const auto& hex : listed) {
    auto changed = KeyFromHex(hex.get<std::string>());
    changed[0] ^= 0x04;
    bool listed_too = false;
    for (const auto& other : listed) {
      listed_too = listed_too || KeyFromHex(other.get<std::string>()) == changed;
    }
    EXPECT_EQ(IsSmallOrderEd25519Key(changed), listed_too) << hex;
  }
}

TEST_F(FeedTableTest, NoTrustedKeyAcceptsNothing) {
  const FeedVerdict verdict =
      VerifyFeed(ReadFile(folder_ + "/feed-000.json"), {}, {table_["now"].get<std::int64_t>(), 5});
  EXPECT_EQ(verdict.check, FeedCheck::kSignature);
}

}  // namespace
}  // namespace torquenix::update
