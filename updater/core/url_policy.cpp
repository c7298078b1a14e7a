#include "core/url_policy.h"

#include <algorithm>
#include <array>
#include <optional>

namespace torquenix::update {

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The host of an authority "host[:port]" whose port, if any, is 1 to 5 digits; nothing otherwise.
std::optional<std::string_view> HostOf(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!std::all_of(host.begin() + 1, host.end() - 1,
                     [](char c) {
                       return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
                     }) ||
        host.size() < 3) {
      return std::nullopt;
    }
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
      return std::nullopt;
    }
  }
  if (!port.empty()) {
    if (port.front() != ':' || port.size() < 2 || port.size() > 6 ||
        !std::all_of(port.begin() + 1, port.end(), IsDigit)) {
      return std::nullopt;
    }
  }
  return host;
}

// The host of |url| after its scheme |scheme|, when the URL is well-formed for the updater.
std::optional<std::string_view> HostAfterScheme(std::string_view url, std::string_view scheme) {
  if (url.size() > kMaxUrlLength || !url.starts_with(scheme)) {
    return std::nullopt;
  }
  // Printable ASCII only: a non-ASCII or blank character is percent-encoded in a URL we publish, and a
  // backslash is read as a slash by some parsers and not by others.
  if (!std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7F && c != '\\'; })) {
    return std::nullopt;
  }
  const std::string_view rest = url.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user name (or a "@" that tricks the eye into another host) is never needed.
  if (authority.find('@') != std::string_view::npos) {
    return std::nullopt;
  }
  return HostOf(authority);
}

}  // namespace

bool IsHttpsUrl(std::string_view url) { return HostAfterScheme(url, kHttps).has_value(); }

bool IsAllowedUpdateUrl(std::string_view url) {
  if (IsHttpsUrl(url)) {
    return true;
  }
  const auto host = HostAfterScheme(url, kHttp);
  if (!host) {
    return false;
  }
  constexpr std::array<std::string_view, 3> kLoopback = {"127.0.0.1", "localhost", "[::1]"};
  return std::any_of(kLoopback.begin(), kLoopback.end(),
                     [&](std::string_view loopback) { return EqualsIgnoringCase(*host, loopback); });
}

std::string UrlForLog(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

}  // namespace torquenix::update
