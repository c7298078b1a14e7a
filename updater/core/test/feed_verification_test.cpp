#include "core/feed_verification.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/rfc3339.h"

// The table of feeds that write_test_feeds.py signs with python3-cryptography: each case a feed, the
// clock and the highest sequence accepted before, and the check that must fail (or "accepted" and the
// manifest it must read). The folder comes from TORQUENIX_TEST_FEEDS.

namespace torquenix::update {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class FeedTableTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("TORQUENIX_TEST_FEEDS");
    ASSERT_NE(folder, nullptr) << "TORQUENIX_TEST_FEEDS names the folder of write_test_feeds.py";
    folder_ = folder;
    table_ = nlohmann::json::parse(ReadFile(folder_ + "/cases.json"));
    for (const auto& entry : table_["keys"]) {
      TrustedKey key;
      key.keyid = entry["keyid"].get<std::string>();
      const std::string hex = entry["key"].get<std::string>();
      ASSERT_EQ(hex.size(), 64u);
      for (std::size_t index = 0; index < key.key.size(); ++index) {
        key.key[index] = static_cast<std::uint8_t>(std::stoul(hex.substr(index * 2, 2), nullptr, 16));
      }
      keys_.push_back(key);
    }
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
    const FeedVerdict verdict = VerifyFeed(ReadFile(folder_ + "/" + entry["feed"].get<std::string>()), keys_, context);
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

TEST_F(FeedTableTest, NoTrustedKeyAcceptsNothing) {
  const FeedVerdict verdict =
      VerifyFeed(ReadFile(folder_ + "/feed-000.json"), {}, {table_["now"].get<std::int64_t>(), 5});
  EXPECT_EQ(verdict.check, FeedCheck::kSignature);
}

}  // namespace
}  // namespace torquenix::update
