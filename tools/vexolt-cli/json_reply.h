#ifndef VEXOLT_CLI_JSON_REPLY_H_
#define VEXOLT_CLI_JSON_REPLY_H_

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <nlohmann/json.hpp>

// Exit statuses of vexolt-cli; scripts rely on them.
enum ExitStatus : int {
  kExitResult = 0,
  kExitUsageOrFile = 1,
  kExitErrorReply = 2,
  kExitNotImplemented = 3,
};

// A method result that renders the answer as the JSON object vexolt-cli prints: {"result": ...},
// {"error": {"code", "message", "details"}} or {"notImplemented": true}.
class JsonReply : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  const nlohmann::ordered_json& json() const { return json_; }
  ExitStatus exit_status() const { return exit_status_; }

 protected:
  void SuccessInternal(const flutter::EncodableValue* result) override;
  void ErrorInternal(const std::string& error_code,
                     const std::string& error_message,
                     const flutter::EncodableValue* error_details) override;
  void NotImplementedInternal() override;

 private:
  nlohmann::ordered_json json_;
  ExitStatus exit_status_ = kExitUsageOrFile;
};

// Strings as strings, numbers and lists as JSON numbers and arrays, maps as objects in the map's
// order (a key that is not a string is written as its JSON text), null as null.
nlohmann::ordered_json ToJson(const flutter::EncodableValue& value);

#endif  // VEXOLT_CLI_JSON_REPLY_H_
