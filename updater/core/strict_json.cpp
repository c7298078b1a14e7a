#include "core/strict_json.h"

#include <exception>
#include <set>
#include <vector>

namespace torquenix::update {

namespace {

// Thrown from the parser's callback to stop it at once; caught below.
struct Refusal {
  std::string reason;
};

}  // namespace

std::variant<nlohmann::json, std::string> ParseStrictJson(std::string_view text, std::size_t max_depth) {
  using Event = nlohmann::json::parse_event_t;
  // The keys seen so far in each object (or array: an empty set) that is open.
  std::vector<std::set<std::string>> open;
  const auto callback = [&](int /*depth*/, Event event, nlohmann::json& parsed) -> bool {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (open.size() >= max_depth) {
          throw Refusal{"nested deeper than " + std::to_string(max_depth) + " levels"};
        }
        open.emplace_back();
        break;
      case Event::object_end:
      case Event::array_end:
        open.pop_back();
        break;
      case Event::key:
        if (!open.back().insert(parsed.get<std::string>()).second) {
          throw Refusal{"a key twice in one object"};
        }
        break;
      case Event::value:
        break;
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), callback);
  } catch (const Refusal& refusal) {
    return refusal.reason;
  } catch (const nlohmann::json::exception&) {
    return std::string("not valid JSON");
  } catch (const std::exception&) {
    return std::string("could not be read (out of memory)");
  }
}

}  // namespace torquenix::update
