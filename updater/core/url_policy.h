#ifndef UPDATER_CORE_URL_POLICY_H_
#define UPDATER_CORE_URL_POLICY_H_

#include <string>
#include <string_view>

namespace torquenix::update {

inline constexpr std::size_t kMaxUrlLength = 2048;

// Whether the updater may fetch |url|: "https://" and a host, or plain "http://" to 127.0.0.1,
// localhost or [::1] (with an optional port). Lower-case schemes only; no user name or password, no
// blanks, control characters or backslashes; at most kMaxUrlLength characters.
bool IsAllowedUpdateUrl(std::string_view url);

// Whether |url| is an allowed "https://" URL (the release notes' page).
bool IsHttpsUrl(std::string_view url);

// |url| without its query string and fragment, for the log.
std::string UrlForLog(std::string_view url);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_URL_POLICY_H_
