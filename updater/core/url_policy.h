#ifndef UPDATER_CORE_URL_POLICY_H_
#define UPDATER_CORE_URL_POLICY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torquenix::update {

inline constexpr std::size_t kMaxUrlLength = 2048;

// The one rule for the addresses of updates, applied by every copy to the feed's and the setup's URL
// and, through the same code, by the publishing tool to every feed it writes.
//
// Whether the updater may fetch |url|: "https://" and a host, or plain "http://" to 127.0.0.1,
// localhost or [::1], with an optional port from 1 to 65535. Lower-case schemes only; printable ASCII
// only (no blanks, control characters, DEL or other characters, which a URL we publish percent-encodes),
// no backslash; no user information ("@" before the host) and no fragment ("#"), which readers of URLs
// take apart differently; at most kMaxUrlLength characters.
bool IsAllowedUpdateUrl(std::string_view url);

// Whether |url| is an allowed "https://" URL (the release notes' page).
bool IsHttpsUrl(std::string_view url);

// What another reader of an allowed URL (the system's HTTP stack) found in it: its host (an IPv6
// literal with or without its brackets), user name, password and port.
struct UrlReading {
  std::string_view host;
  std::string_view user;
  std::string_view password;
  std::uint16_t port = 0;
};

// Whether |reading| is what IsAllowedUpdateUrl read in |url|: the same host (letters compared without
// case), no user name or password, and the same port (443 for https and 80 for http when none is
// written). False for a URL that is not allowed.
bool ReadsAsThePolicyDoes(std::string_view url, const UrlReading& reading);

// |url| without its query string and fragment, for the log.
std::string UrlForLog(std::string_view url);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_URL_POLICY_H_
