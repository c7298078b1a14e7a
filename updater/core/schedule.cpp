/*
 * Works out when the next feed check is due: after a start, after a success and after a failure.
 * ParseRetryAfter turns a server's header into seconds from now, the form that RetryDelay takes as
 * its second argument. Nothing is stored here, so the failure count and the last success come from
 * the caller.
 */
#include "core/schedule.h"

#include <algorithm>
#include <array>

#include "core/civil_time.h"

namespace torquenix::update {

namespace {

std::int64_t ClampSpread(std::int64_t spread) { return std::clamp<std::int64_t>(spread, 0, kMaxSpread); }

}  // namespace

std::int64_t FirstCheckTime(std::int64_t first_frame, std::optional<std::int64_t> last_success, std::int64_t spread) {
  const std::int64_t soon = first_frame + kFirstCheckDelay;
  // A last check in the future means the clock was set back: it tells nothing.
  if (!last_success || *last_success > first_frame || first_frame - *last_success >= kCheckInterval) {
    return soon;
  }
  // With a spread of 0, a success 23.5 hours before the first frame puts the check 30 minutes
  // after it. One 30 seconds short of 24 hours would put it 30 seconds after, so the 60-second
  // delay wins.
  return std::max(soon, *last_success + kCheckInterval + ClampSpread(spread));
}

std::int64_t NextCheckAfterSuccess(std::int64_t now, std::int64_t spread) {
  return now + kCheckInterval + ClampSpread(spread);
}

std::int64_t RetryDelay(int consecutive_failures, std::optional<std::int64_t> retry_after) {
  if (retry_after) {
    return std::clamp(*retry_after, kMinRetryDelay, kMaxRetryDelay);
  }
  std::int64_t delay = kMinRetryDelay;
  // One failure gives 3600 seconds, two 7200, five 57600; the sixth reaches 115200 and is cut to
  // 86400 below. Stopping at the maximum also keeps a long run of failures from overflowing the
  // product.
  for (int failure = 1; failure < consecutive_failures && delay < kMaxRetryDelay; ++failure) {
    delay *= 2;
  }
  return std::min(delay, kMaxRetryDelay);
}

namespace {

// The value of |text| when it is all decimal digits (1 to 18 of them), or nothing.
std::optional<std::int64_t> DecimalNumber(std::string_view text) {
  // Eighteen digits always fit a signed 64-bit number, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> ParseRetryAfter(std::string_view value, std::int64_t now) {
  if (const auto seconds = DecimalNumber(value)) {
    return seconds;
  }
  // IMF-fixdate (RFC 9110 section 5.6.7): "Sun, 06 Nov 1994 08:49:37 GMT".
  constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is tested first, as the fixed positions after it are only valid in a text of 29
  // characters.
  if (value.size() != 29 || value.substr(3, 2) != ", " || value[7] != ' ' || value[11] != ' ' || value[16] != ' ' ||
      value[19] != ':' || value[22] != ':' || value.substr(25) != " GMT" ||
      std::find(kDays.begin(), kDays.end(), value.substr(0, 3)) == kDays.end()) {
    return std::nullopt;
  }
  const auto month_name = std::find(kMonths.begin(), kMonths.end(), value.substr(8, 3));
  const auto day = DecimalNumber(value.substr(5, 2));
  const auto year = DecimalNumber(value.substr(12, 4));
  const auto hour = DecimalNumber(value.substr(17, 2));
  const auto minute = DecimalNumber(value.substr(20, 2));
  const auto second = DecimalNumber(value.substr(23, 2));
  if (month_name == kMonths.end() || !day || !year || !hour || !minute || !second) {
    return std::nullopt;
  }
  const int month = static_cast<int>(month_name - kMonths.begin()) + 1;
  // Second 60 is let through for a leap second and counts as the first second of the next minute.
  if (*day < 1 || *day > civil::DaysInMonth(*year, month) || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const std::int64_t time =
      civil::DaysFromCivil(*year, month, static_cast<int>(*day)) * 86400 + *hour * 3600 + *minute * 60 + *second;
  return std::max<std::int64_t>(0, time - now);
}

}  // namespace torquenix::update
