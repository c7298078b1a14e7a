#include "update_view.h"

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>
#include <torquenix/shared_names.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

struct Watch {
  const FlutterStandinEngineServices* services = nullptr;
  bool install_when_ready = false;
  bool install_asked = false;
  std::function<void(const nlohmann::ordered_json&)> on_state;
};

// Lives as long as the library: the engine calls back into it.
Watch watch;

const flutter::StandardMethodCodec& Codec() { return flutter::StandardMethodCodec::GetInstance(); }

// The map's string keys with their strings, booleans and numbers; anything else is left out.
nlohmann::ordered_json JsonOf(const EncodableMap& map) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [key, value] : map) {
    const auto* name = std::get_if<std::string>(&key);
    if (name == nullptr) continue;
    if (const auto* text = std::get_if<std::string>(&value)) {
      json[*name] = *text;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      json[*name] = *flag;
    } else if (const auto* number = std::get_if<int32_t>(&value)) {
      json[*name] = *number;
    } else if (const auto* big = std::get_if<int64_t>(&value)) {
      json[*name] = *big;
    }
  }
  return json;
}

void KeepReply(const uint8_t* reply, size_t reply_size, void* user_data) {
  static_cast<std::vector<uint8_t>*>(user_data)->assign(reply, reply + reply_size);
}

// Calls |method| on the update channel; its result, none for an error or no answer.
std::optional<EncodableValue> Call(const char* method) {
  const auto call = Codec().EncodeMethodCall(flutter::MethodCall<EncodableValue>(method, nullptr));
  std::vector<uint8_t> reply;
  watch.services->send(watch.services->context, kUpdateChannelName, call->data(), call->size(), KeepReply, &reply);
  std::optional<EncodableValue> value;
  flutter::MethodResultFunctions<EncodableValue> result(
      [&value](const EncodableValue* answer) { value = answer != nullptr ? *answer : EncodableValue(); }, nullptr,
      nullptr);
  if (reply.empty() || !Codec().DecodeAndProcessResponseEnvelope(reply.data(), reply.size(), &result)) {
    return std::nullopt;
  }
  return value;
}

void TakeState(const EncodableValue& value) {
  const auto* map = std::get_if<EncodableMap>(&value);
  if (map == nullptr) return;
  const nlohmann::ordered_json state = JsonOf(*map);
  if (watch.on_state) watch.on_state(state);
  if (watch.install_when_ready && !watch.install_asked && state.value("state", "") == "ready") {
    watch.install_asked = true;
    Call(kInstallAndRestartMethod);
  }
}

void HandleUpdateMessage(const uint8_t* message, size_t message_size, FlutterStandinRespond respond, void* response,
                         void*) {
  const std::unique_ptr<flutter::MethodCall<EncodableValue>> call = Codec().DecodeMethodCall(message, message_size);
  if (!call || call->method_name() != kUpdateStateChangedMethod || call->arguments() == nullptr) return;
  const auto envelope = Codec().EncodeSuccessEnvelope();
  respond(response, envelope->data(), envelope->size());
  TakeState(*call->arguments());
}

}  // namespace

void WatchUpdates(const FlutterStandinEngineServices& services, bool check_now, bool install_when_ready,
                  std::function<void(const nlohmann::ordered_json&)> on_state) {
  watch.services = &services;
  watch.install_when_ready = install_when_ready;
  watch.on_state = std::move(on_state);
  services.set_message_handler(services.context, kUpdateChannelName, HandleUpdateMessage, nullptr);
  if (const std::optional<EncodableValue> state = Call(kUpdateStateMethod)) {
    TakeState(*state);
  }
  if (check_now) {
    Call(kUpdateCheckNowMethod);
  }
}

void CheckForUpdatesNow() {
  if (watch.services != nullptr) Call(kUpdateCheckNowMethod);
}
