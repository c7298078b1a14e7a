#ifndef TORQUENIX_ENGINE_REGISTRAR_H_
#define TORQUENIX_ENGINE_REGISTRAR_H_

#include <flutter_plugin_registrar.h>

#include <string>
#include <utility>

#include "messenger.h"
#include "trace.h"

// The registrar of one plugin key. The engine owns it; its destruction handler runs when it goes.
struct FlutterDesktopPluginRegistrar {
 public:
  FlutterDesktopPluginRegistrar(std::string key, FlutterDesktopMessenger* messenger)
      : key(std::move(key)), messenger(messenger) {}
  ~FlutterDesktopPluginRegistrar() {
    if (destruction_handler != nullptr) destruction_handler(this);
    TraceEngineEvent("RegistrarDestroyed " + key);
  }
  FlutterDesktopPluginRegistrar(const FlutterDesktopPluginRegistrar&) = delete;
  FlutterDesktopPluginRegistrar& operator=(const FlutterDesktopPluginRegistrar&) = delete;

  const std::string key;
  // The engine's messenger, shared by all its registrars.
  FlutterDesktopMessenger* const messenger;
  FlutterDesktopOnPluginRegistrarDestroyed destruction_handler = nullptr;
};

#endif  // TORQUENIX_ENGINE_REGISTRAR_H_
