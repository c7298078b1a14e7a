#include "plugin_call.h"

#include <flutter/standard_method_codec.h>
#include <torquenix/shared_names.h>

#include <optional>

namespace {

// Where the answer lands. It lives as long as the library, because a handler that kept the message
// may answer after the request gave up waiting (at the latest while the engine is destroyed, which
// happens before the engine unloads this library).
std::optional<std::vector<uint8_t>> last_reply;

void KeepReply(const uint8_t* reply, size_t reply_size, void*) {
  last_reply.emplace(reply, reply + reply_size);
}

}  // namespace

bool CallVexolt(const FlutterStandinEngineServices& services, const std::vector<uint8_t>& message, JsonReply& answer) {
  last_reply.reset();
  services.send(services.context, kVexoltChannelName, message.data(), message.size(), KeepReply, nullptr);
  return last_reply && flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(
                           last_reply->data(), last_reply->size(), &answer);
}
