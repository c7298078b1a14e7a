/*
 * Turns a plugin's answer into JSON. The Flutter base class calls one of the three overrides,
 * which replaces json_ and records the kind. Results and error details both go through ToJson,
 * which calls itself for the contents of lists and maps.
 */
#include "json_reply.h"

#include <string>
#include <type_traits>
#include <variant>

nlohmann::ordered_json ToJson(const flutter::EncodableValue& value) {
  return std::visit(
      [](const auto& content) -> nlohmann::ordered_json {
        using Content = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Content, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<Content, flutter::EncodableList>) {
          nlohmann::ordered_json list = nlohmann::ordered_json::array();
          for (const flutter::EncodableValue& element : content) {
            list.push_back(ToJson(element));
          }
          return list;
        } else if constexpr (std::is_same_v<Content, flutter::EncodableMap>) {
          nlohmann::ordered_json map = nlohmann::ordered_json::object();
          for (const auto& [key, element] : content) {
            const std::string* text = std::get_if<std::string>(&key);
            // The integer key 7 becomes the name "7", as dump() writes its JSON text.
            map[text ? *text : ToJson(key).dump()] = ToJson(element);
          }
          return map;
        } else {
          // Booleans, numbers, strings and typed lists convert by themselves; a byte list becomes
          // an array of numbers.
          return content;
        }
      },
      static_cast<const flutter::EncodableVariant&>(value));
}

void JsonReply::SuccessInternal(const flutter::EncodableValue* result) {
  // The outer braces hold one name and value pair, which the library reads as an object; without
  // them it would be an array.
  json_ = {{"result", result ? ToJson(*result) : nullptr}};
  kind_ = ReplyKind::kResult;
}

void JsonReply::ErrorInternal(const std::string& error_code,
                              const std::string& error_message,
                              const flutter::EncodableValue* error_details) {
  json_ = {{"error",
            {{"code", error_code},
             {"message", error_message},
             {"details", error_details ? ToJson(*error_details) : nullptr}}}};
  kind_ = ReplyKind::kError;
}

void JsonReply::NotImplementedInternal() {
  json_ = {{"notImplemented", true}};
  kind_ = ReplyKind::kNotImplemented;
}
