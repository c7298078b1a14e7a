#include "core/url_policy.h"

#include <algorithm>
#include <array>

namespace torquenix::update {

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// An authority as the policy reads it: the host as written (brackets kept) and the port.
struct Authority {
  std::string_view host;
  std::uint16_t port = 0;
};

// The authority "host[:port]" of |text| whose port, if any, is one to five digits from 1 to 65535;
// nothing otherwise. The port is |default_port| when none is written.
std::optional<Authority> ReadAuthority(std::string_view text, std::uint16_t default_port) {
  std::string_view host = text;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    host = text.substr(0, close + 1);
    port = text.substr(close + 1);
    if (!std::all_of(host.begin() + 1, host.end() - 1,
                     [](char c) {
                       return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
                     }) ||
        host.size() < 3) {
      return std::nullopt;
    }
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
      return std::nullopt;
    }
  }
  Authority authority{host, default_port};
  if (!port.empty()) {
    if (port.front() != ':' || port.size() < 2 || port.size() > 6 ||
        !std::all_of(port.begin() + 1, port.end(), IsDigit)) {
      return std::nullopt;
    }
    unsigned number = 0;
    for (const char digit : port.substr(1)) {
      number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    if (number == 0 || number > 65535) {
      return std::nullopt;
    }
    authority.port = static_cast<std::uint16_t>(number);
  }
  return authority;
}

// The authority of |url| after its scheme |scheme|, when the URL is well-formed for the updater.
std::optional<Authority> AuthorityAfterScheme(std::string_view url, std::string_view scheme,
                                              std::uint16_t default_port) {
  if (url.size() > kMaxUrlLength || !url.starts_with(scheme)) {
    return std::nullopt;
  }
  // Printable ASCII only: a non-ASCII or blank character is percent-encoded in a URL we publish, and a
  // backslash is read as a slash by some parsers and not by others. A fragment is never sent, and where
  // it begins is read differently by different parsers.
  if (!std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7F && c != '\\' && c != '#'; })) {
    return std::nullopt;
  }
  const std::string_view rest = url.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
  // User information (or a "@" that tricks the eye into another host) is never needed.
  if (authority.find('@') != std::string_view::npos) {
    return std::nullopt;
  }
  return ReadAuthority(authority, default_port);
}

// The authority of an allowed update URL.
std::optional<Authority> AllowedAuthority(std::string_view url) {
  if (auto https = AuthorityAfterScheme(url, kHttps, 443)) {
    return https;
  }
  const auto http = AuthorityAfterScheme(url, kHttp, 80);
  if (!http) {
    return std::nullopt;
  }
  constexpr std::array<std::string_view, 3> kLoopback = {"127.0.0.1", "localhost", "[::1]"};
  if (std::none_of(kLoopback.begin(), kLoopback.end(),
                   [&](std::string_view loopback) { return EqualsIgnoringCase(http->host, loopback); })) {
    return std::nullopt;
  }
  return http;
}

}  // namespace

bool IsHttpsUrl(std::string_view url) { return AuthorityAfterScheme(url, kHttps, 443).has_value(); }

bool IsAllowedUpdateUrl(std::string_view url) { return AllowedAuthority(url).has_value(); }

bool ReadsAsThePolicyDoes(std::string_view url, const UrlReading& reading) {
  const auto authority = AllowedAuthority(url);
  if (!authority || !reading.user.empty() || !reading.password.empty() || reading.port != authority->port) {
    return false;
  }
  const std::string_view host = authority->host;
  if (host.front() == '[' && !reading.host.starts_with('[')) {
    return EqualsIgnoringCase(host.substr(1, host.size() - 2), reading.host);
  }
  return EqualsIgnoringCase(host, reading.host);
}

std::string UrlForLog(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

}  // namespace torquenix::update
