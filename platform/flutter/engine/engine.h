#ifndef TORQUENIX_ENGINE_ENGINE_H_
#define TORQUENIX_ENGINE_ENGINE_H_

#include <flutter_desktop_engine.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messenger.h"
#include "registrar.h"

// What FlutterDesktopEngineCreate was given, copied: the caller's strings need not outlive the call.
struct EngineProperties {
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string dart_entrypoint;
  std::vector<std::string> dart_entrypoint_arguments;
};

struct FlutterDesktopEngine {
 public:
  explicit FlutterDesktopEngine(EngineProperties properties) : properties(std::move(properties)) {}
  // Registrars go first, each running its destruction handler, while the messenger still exists.
  ~FlutterDesktopEngine();
  FlutterDesktopEngine(const FlutterDesktopEngine&) = delete;
  FlutterDesktopEngine& operator=(const FlutterDesktopEngine&) = delete;

  // The registrar of |key|, made on the first request. Every request is recorded in |registrar_lookups|.
  FlutterDesktopPluginRegistrar* LookUpRegistrar(std::string_view key);

  const EngineProperties properties;
  bool running = false;
  FlutterDesktopMessenger messenger;
  // In creation order, which is also the order of their destruction.
  std::vector<std::unique_ptr<FlutterDesktopPluginRegistrar>> registrars;
  std::vector<std::string> registrar_lookups;
  size_t system_font_reloads = 0;
  // Kept for the view, which runs it at the next frame it presents.
  FlutterDesktopEngineCallback next_frame_callback = nullptr;
  void* next_frame_user_data = nullptr;
};

#endif  // TORQUENIX_ENGINE_ENGINE_H_
