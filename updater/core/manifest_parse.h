#ifndef UPDATER_CORE_MANIFEST_PARSE_H_
#define UPDATER_CORE_MANIFEST_PARSE_H_

#include <string>
#include <string_view>
#include <variant>

#include "core/manifest.h"

namespace torquenix::update {

// The manifest in |payload| (UTF-8 JSON), every field of its type: a string where a string belongs, a
// non-negative integer for sequence and setup.size, RFC 3339 UTC times, a four-part build, a boolean,
// an https notesUrl, a 64-digit lower-case hex setup.sha256. Fields it does not know are ignored; a key
// twice in one object, nesting deeper than kMaxJsonDepth and invalid UTF-8 are not. Otherwise the
// reason, for the log. Only the form is checked here: what the values must be is VerifyFeed's.
// Throws nothing.
std::variant<Manifest, std::string> ParseManifest(std::string_view payload);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_MANIFEST_PARSE_H_
