#include "core/url_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace torquenix::update {
namespace {

TEST(UrlPolicyTest, AllowsHttpsAnywhereAndHttpToThisMachineOnly) {
  struct Case {
    std::string url;
    bool allowed;
    bool https;
  };
  const Case cases[] = {
      {"https://updates.example/windows-x64/update.json", true, true},
      {"https://updates.example:8443/u.json?channel=beta#x", true, true},
      {"https://192.0.2.7/u.json", true, true},
      {"https://[2001:db8::1]/u.json", true, true},
      {"https://updates.example", true, true},
      {"http://127.0.0.1/u.json", true, false},
      {"http://127.0.0.1:8080/u.json", true, false},
      {"http://localhost:1/u.json", true, false},
      {"http://LocalHost/u.json", true, false},
      {"http://[::1]:8080/u.json", true, false},
      {"http://[::1]", true, false},
      // Plain http elsewhere, or what only looks like this machine.
      {"http://updates.example/u.json", false, false},
      {"http://127.0.0.2/u.json", false, false},
      {"http://127.0.0.1.example/u.json", false, false},
      {"http://localhost.example/u.json", false, false},
      {"http://127.0.0.1@updates.example/u.json", false, false},
      {"http://[::1]@updates.example/", false, false},
      {"http://[::2]/u.json", false, false},
      {"http://0x7f000001/u.json", false, false},
      // Not a URL the updater fetches.
      {"https://user:password@updates.example/", false, false},
      {"HTTPS://updates.example/", false, false},
      {"ftp://updates.example/", false, false},
      {"file:///C:/setup.exe", false, false},
      {"https://", false, false},
      {"https:///u.json", false, false},
      {"https://updates.example:/u.json", false, false},
      {"https://updates.example:123456/u.json", false, false},
      {"https://updates.example:80a/u.json", false, false},
      {"https://updates.example\\@evil.example/", false, false},
      {"https://updates.example/a b", false, false},
      {"https://updates.example/\t", false, false},
      {"https://updates.exa\xc3\xa7mple/", false, false},
      {"https://updates_example/", false, false},
      {"https://[::1/", false, false},
      {"", false, false},
      {"https://updates.example/" + std::string(kMaxUrlLength, 'a'), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAllowedUpdateUrl(c.url), c.allowed) << c.url;
    EXPECT_EQ(IsHttpsUrl(c.url), c.https) << c.url;
  }
}

TEST(UrlPolicyTest, TheLogNeverSeesAQuery) {
  EXPECT_EQ(UrlForLog("https://updates.example/u.json?token=secret"), "https://updates.example/u.json");
  EXPECT_EQ(UrlForLog("https://updates.example/u.json#token=secret"), "https://updates.example/u.json");
  EXPECT_EQ(UrlForLog("https://updates.example/u.json"), "https://updates.example/u.json");
}

}  // namespace
}  // namespace torquenix::update
