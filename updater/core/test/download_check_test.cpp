#include "core/download_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torquenix::update {
namespace {

// FIPS 180-2 appendix B: SHA-256 of "abc" and of a million "a"; and of nothing.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kMillionA[] = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
constexpr char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DownloadCheckTest, CompleteWhenSizeAndHashMatch) {
  DownloadCheck check(3, kAbc);
  EXPECT_TRUE(check.Append(Bytes("ab")));
  EXPECT_EQ(check.Finish(), DownloadOutcome::kShort);
  EXPECT_TRUE(check.Append(Bytes("c")));
  EXPECT_EQ(check.received(), 3u);
  EXPECT_EQ(check.Finish(), DownloadOutcome::kComplete);
  // Asking again gives the same answer, and nothing more is taken.
  EXPECT_EQ(check.Finish(), DownloadOutcome::kComplete);
  EXPECT_FALSE(check.Append(Bytes("")));
}

TEST(DownloadCheckTest, HashesAsTheBytesCome) {
  // A resumed download: the part file's bytes first, then the rest in pieces of any size.
  const std::string data(1000000, 'a');
  DownloadCheck check(data.size(), kMillionA);
  std::size_t at = 0;
  for (std::size_t piece = 1; at < data.size(); piece = piece * 3 + 1) {
    const std::size_t length = std::min(piece, data.size() - at);
    ASSERT_TRUE(check.Append(Bytes(std::string_view(data).substr(at, length))));
    at += length;
  }
  EXPECT_EQ(check.Finish(), DownloadOutcome::kComplete);

  DownloadCheck empty(0, kEmpty);
  EXPECT_EQ(empty.Finish(), DownloadOutcome::kComplete);
}

TEST(DownloadCheckTest, RefusesTheFirstByteTooMany) {
  DownloadCheck check(3, kAbc);
  EXPECT_TRUE(check.Append(Bytes("ab")));
  // Two more would make four: none of them is taken.
  EXPECT_FALSE(check.Append(Bytes("cd")));
  EXPECT_EQ(check.received(), 2u);
  EXPECT_EQ(check.Finish(), DownloadOutcome::kTooLong);
  // Refused for good: the exact rest does not make it whole again.
  EXPECT_FALSE(check.Append(Bytes("c")));
  EXPECT_EQ(check.Finish(), DownloadOutcome::kTooLong);

  DownloadCheck at_once(3, kAbc);
  EXPECT_FALSE(at_once.Append(Bytes("abcd")));
  EXPECT_EQ(at_once.received(), 0u);
  EXPECT_EQ(at_once.Finish(), DownloadOutcome::kTooLong);
}

TEST(DownloadCheckTest, AWrongHashIsAMismatch) {
  for (const std::string& bytes : {std::string("abd"), std::string("abC")}) {
    DownloadCheck check(3, kAbc);
    EXPECT_TRUE(check.Append(Bytes(bytes)));
    EXPECT_EQ(check.Finish(), DownloadOutcome::kHashMismatch) << bytes;
  }
  // The expected hash is compared as the feed gave it: lower case only.
  std::string upper = kAbc;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  DownloadCheck check(3, upper);
  EXPECT_TRUE(check.Append(Bytes("abc")));
  EXPECT_EQ(check.Finish(), DownloadOutcome::kHashMismatch);
}

}  // namespace
}  // namespace torquenix::update
