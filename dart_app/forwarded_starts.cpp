#include "forwarded_starts.h"

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>

#include <torquenix/shared_names.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

// The one listener of the process: the engine's handler reaches it through a plain function.
std::function<void(const ForwardedStartSeen&)> listener;

const flutter::StandardMethodCodec& Codec() { return flutter::StandardMethodCodec::GetInstance(); }

const EncodableValue* Entry(const EncodableMap& map, const char* key) {
  const auto entry = map.find(EncodableValue(key));
  return entry == map.end() ? nullptr : &entry->second;
}

// None when |value| is not {"arguments": [strings], "workingDirectory": string}.
std::optional<ForwardedStartSeen> StartOf(const EncodableValue& value) {
  const auto* map = std::get_if<EncodableMap>(&value);
  if (map == nullptr) return std::nullopt;
  const EncodableValue* arguments = Entry(*map, "arguments");
  const EncodableValue* working_directory = Entry(*map, "workingDirectory");
  if (arguments == nullptr || working_directory == nullptr) return std::nullopt;
  const auto* list = std::get_if<EncodableList>(arguments);
  const auto* directory = std::get_if<std::string>(working_directory);
  if (list == nullptr || directory == nullptr) return std::nullopt;
  ForwardedStartSeen start{{}, *directory};
  for (const EncodableValue& argument : *list) {
    const auto* text = std::get_if<std::string>(&argument);
    if (text == nullptr) return std::nullopt;
    start.arguments.push_back(*text);
  }
  return start;
}

void Respond(FlutterStandinRespond respond, void* response, const std::unique_ptr<std::vector<uint8_t>>& envelope) {
  respond(response, envelope->data(), envelope->size());
}

// "forwardedStart" from the desktop program; anything else is not implemented (no answer).
void HandleInstanceMessage(const uint8_t* message, size_t message_size, FlutterStandinRespond respond,
                           void* response, void*) {
  const std::unique_ptr<flutter::MethodCall<EncodableValue>> call = Codec().DecodeMethodCall(message, message_size);
  if (!call || call->method_name() != kForwardedStartMethod) return;
  const std::optional<ForwardedStartSeen> start =
      call->arguments() != nullptr ? StartOf(*call->arguments()) : std::nullopt;
  if (!start) {
    Respond(respond, response, Codec().EncodeErrorEnvelope("BAD_ARGUMENTS", "not a forwarded start"));
    return;
  }
  if (listener) listener(*start);
  Respond(respond, response, Codec().EncodeSuccessEnvelope());
}

void KeepReply(const uint8_t* reply, size_t reply_size, void* user_data) {
  static_cast<std::vector<uint8_t>*>(user_data)->assign(reply, reply + reply_size);
}

}  // namespace

void ListenForForwardedStarts(const FlutterStandinEngineServices& services,
                              std::function<void(const ForwardedStartSeen&)> on_start) {
  listener = std::move(on_start);
  // The handler first: the desktop program sends later starts once it has been asked for the earlier ones.
  services.set_message_handler(services.context, kInstanceChannelName, HandleInstanceMessage, nullptr);

  const auto call = Codec().EncodeMethodCall(flutter::MethodCall<EncodableValue>(kTakeForwardedStartsMethod, nullptr));
  std::vector<uint8_t> reply;
  services.send(services.context, kInstanceChannelName, call->data(), call->size(), KeepReply, &reply);
  std::optional<EncodableValue> earlier;
  flutter::MethodResultFunctions<EncodableValue> result(
      [&earlier](const EncodableValue* value) {
        if (value != nullptr) earlier = *value;
      },
      nullptr, nullptr);
  if (reply.empty() || !Codec().DecodeAndProcessResponseEnvelope(reply.data(), reply.size(), &result) || !earlier) {
    return;
  }
  if (const auto* starts = std::get_if<EncodableList>(&*earlier)) {
    for (const EncodableValue& value : *starts) {
      if (const std::optional<ForwardedStartSeen> start = StartOf(value); start && listener) listener(*start);
    }
  }
}
