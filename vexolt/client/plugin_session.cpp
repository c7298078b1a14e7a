#include "plugin_session.h"

#include <flutter_dart_side.h>
#include <vexolt_plugin/vexolt_plugin.h>

#include <utility>

#include "certificate_call.h"

namespace {

// The key under which the desktop program asks the engine for the plugin's registrar.
constexpr char kRegistrarKey[] = "VexoltPlugin";

void KeepReply(const uint8_t* reply, size_t reply_size, void* user_data) {
  static_cast<std::vector<std::vector<uint8_t>>*>(user_data)->emplace_back(reply, reply + reply_size);
}

}  // namespace

std::unique_ptr<PluginSession> PluginSession::Start() {
  // No application binary is loaded: this process is the application's end of the channels.
  const FlutterDesktopEngineProperties properties{L"", L"", L"", nullptr, 0, nullptr};
  UniqueEngine engine(FlutterDesktopEngineCreate(&properties));
  if (!engine || !FlutterDesktopEngineRun(engine.get(), nullptr)) {
    return nullptr;
  }
  VexoltPluginRegisterWithRegistrar(FlutterDesktopEngineGetPluginRegistrar(engine.get(), kRegistrarKey));
  return std::unique_ptr<PluginSession>(new PluginSession(std::move(engine)));
}

std::vector<std::vector<uint8_t>> PluginSession::Send(const std::vector<uint8_t>& message) {
  replies_.clear();
  FlutterDesktopEngineSendFromDart(engine_.get(), kVexoltChannelName, message.data(), message.size(), KeepReply,
                                   &replies_);
  return std::exchange(replies_, {});
}
