// The updater's reading of an update URL through WinHTTP, under Wine: a URL goes to a request only when
// WinHTTP's host, port, user name and password are exactly what the URL policy read. The hosts and
// ports expected here are written out by hand from each URL's text (RFC 3986's authority: after "//", up
// to the first '/', '?' or '#').

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url_crack.h"

namespace torquenix::update {
namespace {

struct Case {
  const wchar_t* url;
  // The request's host and port when it is taken; none when it must be refused.
  const wchar_t* host;
  INTERNET_PORT port;
  const wchar_t* path;
};

class UrlCrackTest : public testing::TestWithParam<Case> {};

TEST_P(UrlCrackTest, TakenOnlyWhenWinHttpReadsThePolicysHost) {
  const Case& c = GetParam();
  const std::optional<CrackedUrl> cracked = CrackUpdateUrl(c.url);
  if (c.host == nullptr) {
    EXPECT_FALSE(cracked.has_value()) << "went to host " << (cracked ? std::string(cracked->host.begin(), cracked->host.end()) : "");
    return;
  }
  ASSERT_TRUE(cracked.has_value());
  EXPECT_EQ(cracked->host, c.host);
  EXPECT_EQ(cracked->port, c.port);
  EXPECT_EQ(cracked->path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlCrackTest,
    testing::Values(
        Case{L"http://127.0.0.1:8080/feed.json", L"127.0.0.1", 8080, L"/feed.json"},
        Case{L"https://updates.example/windows/update.json?x=1", L"updates.example", 443, L"/windows/update.json?x=1"},
        Case{L"http://localhost/", L"localhost", 80, L"/"},
        Case{L"https://updates.example", L"updates.example", 443, L"/"},
        // User information, before the host or hidden after a character that ends the authority for the
        // policy but not for WinHTTP: either way another host than the one checked.
        Case{L"https://user:secret@updates.example/setup.exe", nullptr, 0, nullptr},
        Case{L"https://@updates.example/setup.exe", nullptr, 0, nullptr},
        Case{L"http://127.0.0.1#@evil.example/setup.exe", nullptr, 0, nullptr},
        Case{L"http://127.0.0.1?@evil.example/setup.exe", nullptr, 0, nullptr},
        Case{L"http://127.0.0.1:80#@evil.example:8080/setup.exe", nullptr, 0, nullptr},
        // A port the policy would not read as the port.
        Case{L"http://127.0.0.1:0/feed.json", nullptr, 0, nullptr},
        Case{L"http://127.0.0.1:99999/feed.json", nullptr, 0, nullptr},
        Case{L"ftp://updates.example/setup.exe", nullptr, 0, nullptr}));

}  // namespace
}  // namespace torquenix::update
