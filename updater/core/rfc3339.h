#ifndef UPDATER_CORE_RFC3339_H_
#define UPDATER_CORE_RFC3339_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torquenix::update {

// Unix seconds of an RFC 3339 time in UTC, read strictly: "2026-12-15T21:30:00Z", optionally with a
// fraction of a second (up to 9 digits, dropped). Upper-case T and Z only; no other offset, no leap
// second, every field in its range (the day within its month, leap years counted), years 1970-9999.
std::optional<std::int64_t> ParseRfc3339Utc(std::string_view text);

// "2026-12-15T21:30:00Z" for Unix seconds from 1970 to 9999.
std::string FormatRfc3339Utc(std::int64_t unix_seconds);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_RFC3339_H_
