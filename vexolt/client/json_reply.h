#ifndef VEXOLT_CLIENT_JSON_REPLY_H_
#define VEXOLT_CLIENT_JSON_REPLY_H_

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <nlohmann/json.hpp>

// Which of the three answers a method result received.
enum class ReplyKind { kNone, kResult, kError, kNotImplemented };

// A method result that renders the answer as one JSON object: {"result": ...},
// {"error": {"code", "message", "details"}} or {"notImplemented": true}. vexolt-cli prints it, and the
// stand-in application reports it, so that both show the plugin's answer in the same form.
class JsonReply : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  const nlohmann::ordered_json& json() const { return json_; }
  ReplyKind kind() const { return kind_; }

 protected:
  void SuccessInternal(const flutter::EncodableValue* result) override;
  void ErrorInternal(const std::string& error_code,
                     const std::string& error_message,
                     const flutter::EncodableValue* error_details) override;
  void NotImplementedInternal() override;

 private:
  nlohmann::ordered_json json_;
  ReplyKind kind_ = ReplyKind::kNone;
};

// Strings as strings, numbers and lists as JSON numbers and arrays, maps as objects in the map's
// order (a key that is not a string is written as its JSON text), null as null.
nlohmann::ordered_json ToJson(const flutter::EncodableValue& value);

#endif  // VEXOLT_CLIENT_JSON_REPLY_H_
