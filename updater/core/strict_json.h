#ifndef UPDATER_CORE_STRICT_JSON_H_
#define UPDATER_CORE_STRICT_JSON_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace torquenix::update {

// |text| as one JSON value, or why not (for the log): invalid JSON or UTF-8, nesting deeper than
// |max_depth| objects and arrays, or a key twice in one object (two readers would disagree on which
// one counts). Throws nothing.
std::variant<nlohmann::json, std::string> ParseStrictJson(std::string_view text, std::size_t max_depth);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_STRICT_JSON_H_
