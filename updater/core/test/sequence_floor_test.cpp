#include "core/sequence_floor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace torquenix::update {
namespace {

// The time of the commit this tree was configured from, as git tells it (or SOURCE_DATE_EPOCH, which
// overrides it for a tree without git). The commit by its id, not HEAD: a commit made since the
// configure moves HEAD, not the build.
std::optional<std::uint64_t> CommitTime() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    return std::stoull(epoch);
  }
#ifdef _WIN32
  return std::nullopt;
#else
  const char* source = std::getenv("TORQUENIX_TEST_SOURCE_DIR");
  const char* commit = std::getenv("TORQUENIX_TEST_SOURCE_COMMIT");
  if (!source || !commit || std::string(commit).find_first_not_of("0123456789abcdef") != std::string::npos ||
      std::string(commit).size() != 40) {
    return std::nullopt;
  }
  const std::string command = std::string("git -C '") + source + "' log -1 --format=%ct " + commit;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return std::nullopt;
  }
  char line[64] = {};
  const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
  pclose(pipe);
  return read ? std::optional(std::stoull(line)) : std::nullopt;
#endif
}

TEST(SequenceFloorTest, IsTheCommitsTime) {
  const auto commit_time = CommitTime();
  if (!commit_time) {
    GTEST_SKIP() << "no git here to tell the commit's time";
  }
  EXPECT_EQ(MinimumFeedSequence(), *commit_time);
}

TEST(SequenceFloorTest, HoldsFeedsToTheHigherOfTheRecordAndTheFloor) {
  const std::uint64_t floor = MinimumFeedSequence();
  // Commits of this project lie after 2020 (1577836800) and before 2100.
  EXPECT_GT(floor, 1577836800u);
  EXPECT_LT(floor, 4102444800u);
  EXPECT_EQ(HeldSequence(std::nullopt), floor);
  EXPECT_EQ(HeldSequence(0), floor);
  EXPECT_EQ(HeldSequence(12), floor);
  EXPECT_EQ(HeldSequence(floor - 1), floor);
  EXPECT_EQ(HeldSequence(floor), floor);
  EXPECT_EQ(HeldSequence(floor + 1), floor + 1);
  EXPECT_EQ(HeldSequence(UINT64_MAX), UINT64_MAX);
}

}  // namespace
}  // namespace torquenix::update
