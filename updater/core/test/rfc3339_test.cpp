#include "core/rfc3339.h"

#include <gtest/gtest.h>

namespace torquenix::update {
namespace {

TEST(Rfc3339Test, ReadsUtcTimes) {
  // The values: date -u -d '...' +%s.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-15T12:00:00Z", 1797336000},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"2000-03-01T00:00:00Z", 951868800},
      {"2026-12-15T12:00:00.5Z", 1797336000},
      {"2026-12-15T12:00:00.123456789Z", 1797336000},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const auto& [text, seconds] : cases) {
    EXPECT_EQ(ParseRfc3339Utc(text), std::optional<std::int64_t>(seconds)) << text;
    if (std::string_view(text).find('.') == std::string_view::npos) {
      EXPECT_EQ(FormatRfc3339Utc(seconds), text);
    }
  }
}

TEST(Rfc3339Test, RefusesAnythingLoose) {
  for (const char* text : {"",
                           "2026-12-15",
                           "2026-12-15T12:00:00",
                           "2026-12-15t12:00:00Z",
                           "2026-12-15T12:00:00z",
                           "2026-12-15 12:00:00Z",
                           "2026-12-15T12:00:00+00:00",
                           "2026-12-15T12:00:00-03:00",
                           "2026-12-15T12:00Z",
                           "2026-12-15T12:00:00.Z",
                           "2026-12-15T12:00:00.1234567890Z",
                           "2026-13-01T00:00:00Z",
                           "2026-00-01T00:00:00Z",
                           "2026-02-29T00:00:00Z",
                           "2100-02-29T00:00:00Z",
                           "2026-04-31T00:00:00Z",
                           "2026-12-00T00:00:00Z",
                           "2026-12-15T24:00:00Z",
                           "2026-12-15T12:60:00Z",
                           "2026-12-31T23:59:60Z",
                           "1969-12-31T23:59:59Z",
                           "+2026-12-15T12:00:00Z",
                           "2026-1-15T12:00:00Z",
                           "2026-12-15T12:00:00Z ",
                           " 2026-12-15T12:00:00Z",
                           "2026-12-15T12:0a:00Z"}) {
    EXPECT_FALSE(ParseRfc3339Utc(text)) << text;
  }
}

}  // namespace
}  // namespace torquenix::update
