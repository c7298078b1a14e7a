#include "core/schedule.h"

#include <gtest/gtest.h>

#include <limits>

namespace torquenix::update {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kFrame = 1797336000;  // the first frame

TEST(ScheduleTest, FirstCheck) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> last_success;
    std::int64_t spread;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"never checked", std::nullopt, 1234, kFrame + 60},
      {"a day ago exactly", kFrame - kDay, 1234, kFrame + 60},
      {"two days ago", kFrame - 2 * kDay, 0, kFrame + 60},
      {"an hour ago", kFrame - kHour, 0, kFrame + 23 * kHour},
      {"an hour ago, spread", kFrame - kHour, 1800, kFrame + 23 * kHour + 1800},
      {"an hour ago, spread past an hour", kFrame - kHour, 99999, kFrame + 24 * kHour},
      {"an hour ago, negative spread", kFrame - kHour, -5, kFrame + 23 * kHour},
      {"just now", kFrame, 0, kFrame + kDay},
      // Within a minute of the next one: still not before a minute after the frame.
      {"a day minus 30 s ago", kFrame - kDay + 30, 0, kFrame + 60},
      {"in the future (clock set back)", kFrame + 5 * kDay, 0, kFrame + 60},
      {"far in the past", std::numeric_limits<std::int64_t>::min() / 2, 0, kFrame + 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstCheckTime(kFrame, c.last_success, c.spread), c.expected) << c.name;
  }
}

TEST(ScheduleTest, AfterASuccess) {
  EXPECT_EQ(NextCheckAfterSuccess(kFrame, 0), kFrame + kDay);
  EXPECT_EQ(NextCheckAfterSuccess(kFrame, 1800), kFrame + kDay + 1800);
  EXPECT_EQ(NextCheckAfterSuccess(kFrame, kHour), kFrame + kDay + kHour);
  EXPECT_EQ(NextCheckAfterSuccess(kFrame, kHour + 1), kFrame + kDay + kHour);
  EXPECT_EQ(NextCheckAfterSuccess(kFrame, -1), kFrame + kDay);
}

TEST(ScheduleTest, BackoffAfterFailures) {
  struct Case {
    int failures;
    std::optional<std::int64_t> retry_after;
    std::int64_t expected;
  };
  const Case cases[] = {
      {1, std::nullopt, kHour},
      {2, std::nullopt, 2 * kHour},
      {3, std::nullopt, 4 * kHour},
      {4, std::nullopt, 8 * kHour},
      {5, std::nullopt, 16 * kHour},
      {6, std::nullopt, kDay},
      {7, std::nullopt, kDay},
      {1000000, std::nullopt, kDay},
      {0, std::nullopt, kHour},
      {-3, std::nullopt, kHour},
      // Retry-After within the bounds, in place of the doubling.
      {1, 2 * kHour + 5, 2 * kHour + 5},
      {5, 3 * kHour, 3 * kHour},
      {1, 0, kHour},
      {1, 60, kHour},
      {1, 3 * kDay, kDay},
      {3, -10, kHour},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RetryDelay(c.failures, c.retry_after), c.expected)
        << c.failures << " failures, Retry-After " << c.retry_after.value_or(-1);
  }
}

TEST(ScheduleTest, RetryAfterValues) {
  // date -u -d 'Tue, 15 Dec 2026 14:00:00 GMT' +%s is kFrame + 2 h.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"120", 120},
      {"0", 0},
      {"86400", 86400},
      {"Tue, 15 Dec 2026 14:00:00 GMT", 2 * kHour},
      {"Wed, 16 Dec 2026 12:00:00 GMT", kDay},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {" 120", std::nullopt},
      {"120 ", std::nullopt},
      {"9999999999999999999999", std::nullopt},
      {"Tue, 15 Dec 2026 14:00:00 UTC", std::nullopt},
      {"Tuesday, 15-Dec-26 14:00:00 GMT", std::nullopt},
      {"Tue Dec 15 14:00:00 2026", std::nullopt},
      {"Tue, 31 Nov 2026 14:00:00 GMT", std::nullopt},
      {"Tue, 15 Dek 2026 14:00:00 GMT", std::nullopt},
      {"Xyz, 15 Dec 2026 14:00:00 GMT", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(ParseRetryAfter(value, kFrame), expected) << value;
  }
}

}  // namespace
}  // namespace torquenix::update
