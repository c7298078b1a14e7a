/*
 * Converts between RFC 3339 UTC text and Unix seconds. Both directions go through a count of days
 * since 1970 from the civil calendar helpers, and add or split off the seconds of the day.
 */
#include "core/rfc3339.h"

#include <cstdio>

#include "core/civil_time.h"

namespace torquenix::update {

namespace {

// The number of |count| digits at |text|[|at|], or nothing.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t index = at; index < at + count; ++index) {
    if (text[index] < '0' || text[index] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[index] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> ParseRfc3339Utc(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction]Z
  constexpr std::size_t kWithoutFraction = 20;
  // The longest form has a dot and nine digits more, 30 characters. The lower bound also keeps the
  // fixed positions read below inside the text.
  if (text.size() < kWithoutFraction || text.size() > kWithoutFraction + 10) {
    return std::nullopt;
  }
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2);
  const auto minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);
  if (rest.front() == '.') {
    // The count includes the dot, so 1 means a dot without digits and 10 means nine digits.
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      ++digits;
    }
    if (digits == 1 || digits > 10) {
      return std::nullopt;
    }
    rest.remove_prefix(digits);
  }
  // The "Z" must be all that remains, which refuses offsets such as "+00:00" and trailing text.
  if (rest != "Z") {
    return std::nullopt;
  }
  // The month is tested before the day, so DaysInMonth is only asked about months 1 to 12.
  if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > civil::DaysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return civil::DaysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string FormatRfc3339Utc(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t seconds = unix_seconds % 86400;
  // Division rounds toward zero, so a time before 1970 has to be moved to the day before: -1 gives
  // day 0 and second -1, which becomes day -1 and second 86399, or 23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  const civil::Date date = civil::CivilFromDays(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(date.year), date.month,
                date.day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

}  // namespace torquenix::update
