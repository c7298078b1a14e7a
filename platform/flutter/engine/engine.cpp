/*
 * Implements the engine's lifetime and its C interface. Creation checks and copies the properties,
 * running launches the application once, and destruction silences the messenger, destroys the
 * registrars and then settles the replies still owed. Plugins reach the engine through registrars
 * found by key, which all share its one messenger.
 */
#include "engine.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "launch.h"
#include "trace.h"

namespace {

// Null when |properties| cannot describe an engine.
std::optional<EngineProperties> CopyProperties(const FlutterDesktopEngineProperties* properties) {
  // A null argument array is accepted only with a count of 0.
  if (properties == nullptr || properties->assets_path == nullptr || properties->icu_data_path == nullptr ||
      properties->aot_library_path == nullptr || properties->dart_entrypoint_argc < 0 ||
      (properties->dart_entrypoint_argc > 0 && properties->dart_entrypoint_argv == nullptr)) {
    return std::nullopt;
  }
  EngineProperties copy;
  copy.assets_path = properties->assets_path;
  copy.icu_data_path = properties->icu_data_path;
  copy.aot_library_path = properties->aot_library_path;
  if (properties->dart_entrypoint != nullptr) copy.dart_entrypoint = properties->dart_entrypoint;
  for (int i = 0; i < properties->dart_entrypoint_argc; ++i) {
    const char* argument = properties->dart_entrypoint_argv[i];
    // One null argument rejects the whole set; skipping it would shift the ones after it.
    if (argument == nullptr) return std::nullopt;
    copy.dart_entrypoint_arguments.emplace_back(argument);
  }
  return copy;
}

}  // namespace

FlutterDesktopEngine::~FlutterDesktopEngine() {
  // Routes go first, so no message reaches a plugin being destroyed. A destruction handler can
  // still answer a message that waits, as those are kept until AnswerWaiting.
  messenger.DropCallbacks();
  // Moved out first: a destruction handler may still ask the engine for a registrar.
  auto going = std::move(registrars);
  // Done by hand from the front, because a vector does not promise the order in which it destroys
  // its elements.
  for (auto& registrar : going) registrar.reset();
  messenger.AnswerWaiting();
  TraceEngineEvent("EngineDestroyed");
}

FlutterDesktopPluginRegistrar* FlutterDesktopEngine::LookUpRegistrar(std::string_view key) {
  // Recorded before the search, so repeats count too: asking for "a" twice gives two entries but
  // one registrar.
  registrar_lookups.emplace_back(key);
  auto existing = std::find_if(registrars.begin(), registrars.end(),
                               [key](const auto& registrar) { return registrar->key == key; });
  if (existing != registrars.end()) return existing->get();
  // Held by pointer, so registrars handed out earlier keep their address when the vector grows.
  registrars.push_back(std::make_unique<FlutterDesktopPluginRegistrar>(std::string(key), &messenger));
  return registrars.back().get();
}

FlutterDesktopEngineRef FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* properties) {
  std::optional<EngineProperties> copy = CopyProperties(properties);
  if (!copy) return nullptr;
  return new FlutterDesktopEngine(std::move(*copy));
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  // Deleting null does nothing, so a null engine also gives true.
  delete engine;
  return true;
}

bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine, const char* entry_point) {
  // A running engine refuses a second run without launching again. After a failed launch |running|
  // stays false, so the caller may try again.
  if (engine->running || !LaunchApplication(*engine, entry_point)) return false;
  engine->running = true;
  return true;
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine,
                                                                        const char* plugin_name) {
  return engine->LookUpRegistrar(plugin_name);
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return &engine->messenger;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  ++engine->system_font_reloads;
  TraceEngineEvent("ReloadSystemFonts");
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                              FlutterDesktopEngineCallback callback,
                                              void* user_data) {
  // There is one slot: a new callback replaces one that has not run yet.
  engine->next_frame_callback = callback;
  engine->next_frame_user_data = user_data;
}
