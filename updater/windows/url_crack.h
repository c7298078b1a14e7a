#ifndef UPDATER_WINDOWS_URL_CRACK_H_
#define UPDATER_WINDOWS_URL_CRACK_H_

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>
#include <string_view>

namespace torquenix::update {

// An update URL as WinHTTP reads it, which is what a request goes to.
struct CrackedUrl {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_HTTPS;
  std::wstring host;
  INTERNET_PORT port = 0;
  // Path and query, as sent in the request line.
  std::wstring path;
};

// The host and port of |url| read the way the URL policy reads an address (IsAllowedUpdateUrl): the
// authority runs from after "://" to the first '/', '?' or '#'; none when it holds a user name or
// password ('@') or is not host[:port]. The port is the scheme's default when none is written.
struct PolicyAuthority {
  std::wstring host;
  INTERNET_PORT port = 0;
};
std::optional<PolicyAuthority> AuthorityAsPolicyReads(std::wstring_view url);

// |url| cracked by WinHttpCrackUrl, only when WinHTTP reads it as the policy does: http or https, no
// user name or password, and exactly the host and port that AuthorityAsPolicyReads gives. Two parsers
// that disagree on where the host ends would otherwise let the policy check one host while the request
// goes to another.
std::optional<CrackedUrl> CrackUpdateUrl(const std::wstring& url);

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_URL_CRACK_H_
