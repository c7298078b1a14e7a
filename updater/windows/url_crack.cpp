#include "url_crack.h"

namespace torquenix::update {

namespace {

std::optional<INTERNET_PORT> PortNumber(std::wstring_view digits) {
  if (digits.empty() || digits.size() > 5) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<INTERNET_PORT>(value);
}

}  // namespace

std::optional<PolicyAuthority> AuthorityAsPolicyReads(std::wstring_view url) {
  INTERNET_PORT default_port = 0;
  std::wstring_view rest;
  if (url.starts_with(L"https://")) {
    default_port = INTERNET_DEFAULT_HTTPS_PORT;
    rest = url.substr(8);
  } else if (url.starts_with(L"http://")) {
    default_port = INTERNET_DEFAULT_HTTP_PORT;
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  const std::wstring_view authority = rest.substr(0, rest.find_first_of(L"/?#"));
  if (authority.find(L'@') != std::wstring_view::npos) {
    return std::nullopt;
  }
  // A bracketed IPv6 literal holds colons of its own: the port's colon comes after the bracket.
  const std::size_t host_end = authority.starts_with(L'[') ? authority.find(L']') : 0;
  if (host_end == std::wstring_view::npos) {
    return std::nullopt;
  }
  const std::size_t colon = authority.find(L':', host_end);
  PolicyAuthority parts;
  parts.host = std::wstring(authority.substr(0, colon));
  parts.port = default_port;
  if (colon != std::wstring_view::npos) {
    const std::optional<INTERNET_PORT> port = PortNumber(authority.substr(colon + 1));
    if (!port) {
      return std::nullopt;
    }
    parts.port = *port;
  }
  if (parts.host.empty()) {
    return std::nullopt;
  }
  return parts;
}

std::optional<CrackedUrl> CrackUpdateUrl(const std::wstring& url) {
  URL_COMPONENTS components{};
  components.dwStructSize = sizeof(components);
  components.dwSchemeLength = static_cast<DWORD>(-1);
  components.dwHostNameLength = static_cast<DWORD>(-1);
  components.dwUrlPathLength = static_cast<DWORD>(-1);
  components.dwExtraInfoLength = static_cast<DWORD>(-1);
  components.dwUserNameLength = static_cast<DWORD>(-1);
  components.dwPasswordLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) {
    return std::nullopt;
  }
  if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  // A user name or password, even an empty one after a stray '@', is never part of an update URL.
  if ((components.lpszUserName != nullptr && components.dwUserNameLength > 0) ||
      (components.lpszPassword != nullptr && components.dwPasswordLength > 0)) {
    return std::nullopt;
  }
  const std::optional<PolicyAuthority> checked = AuthorityAsPolicyReads(url);
  CrackedUrl parts;
  parts.scheme = components.nScheme;
  parts.host.assign(components.lpszHostName, components.dwHostNameLength);
  parts.port = components.nPort;
  if (!checked || parts.host.empty() || parts.host != checked->host || parts.port != checked->port) {
    return std::nullopt;
  }
  std::wstring path(components.lpszUrlPath, components.dwUrlPathLength);
  if (path.empty()) {
    path = L"/";
  }
  parts.path = path + std::wstring(components.lpszExtraInfo, components.dwExtraInfoLength);
  return parts;
}

}  // namespace torquenix::update
