#ifndef UPDATER_WINDOWS_UPDATE_POLICY_H_
#define UPDATER_WINDOWS_UPDATE_POLICY_H_

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace torquenix::update {

// What an administrator decides for every user of a machine, under HKLM\<kUpdatePolicyKey>:
//   FeedUrl (REG_SZ)          the feed's address instead of the built-in one (a mirror); the same checks
//                             apply to the feed it serves;
//   DisableUpdates (REG_DWORD) 1 (any value but 0): no check, no request at all.
// A value of another type, or a FeedUrl longer than kMaxFeedUrlChars, is ignored and reported.
inline constexpr wchar_t kUpdatePolicyKey[] = L"Software\\Policies\\TORQUENIX\\Update";
inline constexpr std::size_t kMaxFeedUrlChars = 2048;

struct UpdatePolicy {
  bool disabled = false;
  std::optional<std::wstring> feed_url;
  // The values that were there and ignored, with why, in our words for the log.
  std::vector<std::string> ignored;
};

// The policy under |root| (HKEY_LOCAL_MACHINE; a test may pass another root).
UpdatePolicy ReadUpdatePolicy(HKEY root = HKEY_LOCAL_MACHINE);

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATE_POLICY_H_
