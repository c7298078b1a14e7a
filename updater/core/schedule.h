#ifndef UPDATER_CORE_SCHEDULE_H_
#define UPDATER_CORE_SCHEDULE_H_

#include <cstdint>
#include <optional>
#include <string_view>

// When the updater checks its feed. Pure functions over Unix seconds; the caller supplies the clock and
// the random spread, so that every rule is a table of cases.
namespace torquenix::update {

inline constexpr std::int64_t kFirstCheckDelay = 60;
inline constexpr std::int64_t kCheckInterval = 24 * 60 * 60;
// The random spread added to a scheduled check lies in [0, kMaxSpread].
inline constexpr std::int64_t kMaxSpread = 60 * 60;
inline constexpr std::int64_t kMinRetryDelay = 60 * 60;
inline constexpr std::int64_t kMaxRetryDelay = 24 * 60 * 60;

// The first check of a start: kFirstCheckDelay after the first frame, unless the last successful check
// (kept between starts) was less than kCheckInterval ago: then at that check + kCheckInterval + spread,
// if that is later. A last check in the future (a clock set back) counts as none. |spread| is clamped
// to [0, kMaxSpread].
std::int64_t FirstCheckTime(std::int64_t first_frame, std::optional<std::int64_t> last_success, std::int64_t spread);

// The check after a successful one at |now|: kCheckInterval + spread later.
std::int64_t NextCheckAfterSuccess(std::int64_t now, std::int64_t spread);

// The delay after the |consecutive_failures|-th failed check in a row (1 for the first): kMinRetryDelay,
// doubling with each failure up to kMaxRetryDelay. A server's Retry-After (seconds from now) takes its
// place, held within [kMinRetryDelay, kMaxRetryDelay].
std::int64_t RetryDelay(int consecutive_failures, std::optional<std::int64_t> retry_after);

// The seconds from |now| that an HTTP Retry-After value asks for: delay-seconds ("120") or an HTTP date
// in the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT"); a date in the past gives 0. Nothing for any
// other text.
std::optional<std::int64_t> ParseRetryAfter(std::string_view value, std::int64_t now);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_SCHEDULE_H_
