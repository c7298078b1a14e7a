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
      {"https://updates.example:8443/u.json?channel=beta", true, true},
      {"https://updates.example:65535/u.json", true, true},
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
      // One reading only: no fragment (where it begins, readers disagree) and no user information.
      {"https://updates.example:8443/u.json?channel=beta#x", false, false},
      {"https://updates.example/u.json#", false, false},
      {"https://updates.example#@evil.example/u.json", false, false},
      {"http://127.0.0.1#@updates.example/u.json", false, false},
      {"https://user@updates.example/u.json", false, false},
      {"https://@updates.example/u.json", false, false},
      {"https://user:@updates.example/u.json", false, false},
      {"http://user:password@127.0.0.1/u.json", false, false},
      // Ports WinHTTP cannot take.
      {"https://updates.example:0/u.json", false, false},
      {"https://updates.example:65536/u.json", false, false},
      {"https://updates.example:99999/u.json", false, false},
      // DEL and other characters outside printable ASCII.
      {"https://updates.example/\x7f", false, false},
      {"https://updates.example/\x1f", false, false},
      {"https://updates.example/u.json ", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAllowedUpdateUrl(c.url), c.allowed) << c.url;
    EXPECT_EQ(IsHttpsUrl(c.url), c.https) << c.url;
  }
}

// Another reader's parts of an allowed URL against the policy's: the host, no user name or password,
// the port written or the scheme's.
TEST(UrlPolicyTest, ReadingsAreComparedWithThePolicysOwn) {
  struct Case {
    const char* url;
    UrlReading reading;
    bool same;
  };
  const Case cases[] = {
      {"https://updates.example/u.json", {"updates.example", "", "", 443}, true},
      {"https://Updates.Example:8443/u.json?x=1", {"updates.example", "", "", 8443}, true},
      {"http://127.0.0.1:8080/u.json", {"127.0.0.1", "", "", 8080}, true},
      {"http://localhost/u.json", {"localhost", "", "", 80}, true},
      {"http://[::1]:8080/u.json", {"[::1]", "", "", 8080}, true},
      {"http://[::1]:8080/u.json", {"::1", "", "", 8080}, true},
      {"https://[2001:db8::1]/u.json", {"2001:DB8::1", "", "", 443}, true},
      // Another host, a user or password, another port.
      {"https://updates.example/u.json", {"evil.example", "", "", 443}, false},
      {"https://updates.example/u.json", {"updates.example.", "", "", 443}, false},
      {"https://updates.example/u.json", {"updates.example", "user", "", 443}, false},
      {"https://updates.example/u.json", {"updates.example", "", "secret", 443}, false},
      {"https://updates.example/u.json", {"updates.example", "", "", 80}, false},
      {"https://updates.example:8443/u.json", {"updates.example", "", "", 443}, false},
      {"http://[::1]/u.json", {"[::2]", "", "", 80}, false},
      {"http://[::1]/u.json", {"::1]", "", "", 80}, false},
      // A URL the policy does not allow is never the same.
      {"https://user@updates.example/u.json", {"updates.example", "user", "", 443}, false},
      {"https://user@updates.example/u.json", {"updates.example", "", "", 443}, false},
      {"http://updates.example/u.json", {"updates.example", "", "", 80}, false},
      {"https://updates.example/u.json#x", {"updates.example", "", "", 443}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadsAsThePolicyDoes(c.url, c.reading), c.same) << c.url << " read as " << c.reading.host;
  }
}

TEST(UrlPolicyTest, TheLogNeverSeesAQuery) {
  EXPECT_EQ(UrlForLog("https://updates.example/u.json?token=secret"), "https://updates.example/u.json");
  EXPECT_EQ(UrlForLog("https://updates.example/u.json#token=secret"), "https://updates.example/u.json");
  EXPECT_EQ(UrlForLog("https://updates.example/u.json"), "https://updates.example/u.json");
}

}  // namespace
}  // namespace torquenix::update
