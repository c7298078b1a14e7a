#ifndef FLUTTER_FLUTTER_ENGINE_H_
#define FLUTTER_FLUTTER_ENGINE_H_

#include <flutter_desktop_engine.h>

#include <functional>
#include <memory>
#include <string>

#include "binary_messenger.h"
#include "plugin_registry.h"
#include "project_description.h"

namespace flutter {

// An engine instance for a project. It is "running" while it holds an engine handle: from its
// construction (when the engine library accepts the project) until ShutDown. Run starts the
// application on it; registrars can be looked up before that.
class FlutterEngine : public PluginRegistry {
 public:
  explicit FlutterEngine(const ProjectDescription& project);
  ~FlutterEngine() override;
  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  // Starts the application at its default entry point, or at |entry_point| when given.
  bool Run(const char* entry_point = nullptr);
  // Destroys the engine unless a view controller took it over; either way the object lets it go.
  void ShutDown();

  FlutterDesktopPluginRegistrarRef LookUpRegistrar(const std::string& key) override;

  void ReloadSystemFonts();
  // |callback| runs once, at the next frame; a later call replaces an earlier callback.
  void SetNextFrameCallback(std::function<void()> callback);

  // The engine's messenger, for as long as the engine lives; null when the engine library did not
  // accept the project, and after ShutDown.
  BinaryMessenger* messenger();

  // The engine handle, without giving up ownership; null when not running.
  FlutterDesktopEngineRef engine() const { return engine_; }

  // Gives up ownership of the handle to a view controller, which then runs and destroys it.
  // The object stays usable for lookups while the controller lives.
  FlutterDesktopEngineRef RelinquishEngine();

 private:
  FlutterDesktopEngineRef engine_ = nullptr;
  bool owns_engine_ = true;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::function<void()> next_frame_callback_;
};

}  // namespace flutter

#endif  // FLUTTER_FLUTTER_ENGINE_H_
