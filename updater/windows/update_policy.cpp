/*
 * Reads the two policy values under |root| into an UpdatePolicy. A missing key or value leaves the
 * default in place, while one that is present but unusable is left out and its reason goes to
 * ignored, so the read as a whole does not fail.
 */
#include "update_policy.h"

#include <base_win/win32_owners.h>

#include "registry_values.h"

namespace torquenix::update {

UpdatePolicy ReadUpdatePolicy(HKEY root) {
  UpdatePolicy policy;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, kUpdatePolicyKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return policy;
  }
  const UniqueRegistryKey key(opened);

  const auto disable = ReadDwordValue(key.get(), L"DisableUpdates");
  if (const auto* value = std::get_if<DWORD>(&disable)) {
    policy.disabled = *value != 0;
  } else if (std::get<ValueProblem>(disable) != ValueProblem::kMissing) {
    policy.ignored.push_back("DisableUpdates: " + ValueProblemText(std::get<ValueProblem>(disable), REG_DWORD));
  }

  const auto url = ReadStringValue(key.get(), L"FeedUrl", kMaxFeedUrlChars);
  if (const auto* value = std::get_if<std::wstring>(&url)) {
    // An empty FeedUrl counts as absent: not kept, not reported.
    if (!value->empty()) {
      policy.feed_url = *value;
    }
  } else if (std::get<ValueProblem>(url) != ValueProblem::kMissing) {
    policy.ignored.push_back("FeedUrl: " + ValueProblemText(std::get<ValueProblem>(url), REG_SZ, kMaxFeedUrlChars));
  }
  return policy;
}

}  // namespace torquenix::update
