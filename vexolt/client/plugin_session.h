#ifndef VEXOLT_CLIENT_PLUGIN_SESSION_H_
#define VEXOLT_CLIENT_PLUGIN_SESSION_H_

#include <flutter_engine_owner/engine_owner.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An engine with the certificate plugin registered the way the desktop program registers it, and
// the application's end of the "vexolt" channel.
class PluginSession {
 public:
  // Null when the engine cannot be created or started.
  static std::unique_ptr<PluginSession> Start();

  // Sends |message| on "vexolt" as the application does and gives every reply that came back before
  // this returns: exactly one when the plugin keeps its promise.
  std::vector<std::vector<uint8_t>> Send(const std::vector<uint8_t>& message);

 private:
  explicit PluginSession(UniqueEngine engine) : engine_(std::move(engine)) {}

  // Where the engine's reply callback puts the answers. Declared before the engine so that an answer
  // the engine gives while it is destroyed still has somewhere to go.
  std::vector<std::vector<uint8_t>> replies_;
  UniqueEngine engine_;
};

#endif  // VEXOLT_CLIENT_PLUGIN_SESSION_H_
