/*
 * Wraps an engine handle together with the messenger built on it. The handle is null when creation
 * failed or after ShutDown, and the methods then do nothing or report failure. RelinquishEngine
 * passes on the duty to destroy the engine but keeps the handle, so the other methods still work
 * until ShutDown clears it.
 */
#include <flutter/flutter_engine.h>

#include <iostream>
#include <utility>
#include <vector>

#include "binary_messenger_impl.h"

namespace flutter {

FlutterEngine::FlutterEngine(const ProjectDescription& project) {
  std::vector<const char*> arguments;
  for (const std::string& argument : project.dart_entrypoint_arguments()) arguments.push_back(argument.c_str());

  // The struct holds bare pointers, so the argument array and the texts behind it must stay alive
  // until the create call returns.
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.aot_library_path = project.aot_library_path().c_str();
  properties.dart_entrypoint = project.dart_entrypoint().c_str();
  properties.dart_entrypoint_argc = static_cast<int>(arguments.size());
  properties.dart_entrypoint_argv = arguments.data();

  engine_ = FlutterDesktopEngineCreate(&properties);
  if (engine_ != nullptr) {
    messenger_ = std::make_unique<BinaryMessengerImpl>(FlutterDesktopEngineGetMessenger(engine_));
  }
}

FlutterEngine::~FlutterEngine() {
  ShutDown();
}

bool FlutterEngine::Run(const char* entry_point) {
  return engine_ != nullptr && FlutterDesktopEngineRun(engine_, entry_point);
}

void FlutterEngine::ShutDown() {
  // The messenger is reset only after this, because the engine's registrations point at it while
  // the engine is being torn down. A second ShutDown finds a null handle and destroys nothing.
  if (engine_ != nullptr && owns_engine_) FlutterDesktopEngineDestroy(engine_);
  engine_ = nullptr;
  // Its messenger went with the engine.
  messenger_.reset();
}

FlutterDesktopPluginRegistrarRef FlutterEngine::LookUpRegistrar(const std::string& key) {
  if (engine_ == nullptr) {
    std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run first." << std::endl;
    return nullptr;
  }
  return FlutterDesktopEngineGetPluginRegistrar(engine_, key.c_str());
}

void FlutterEngine::ReloadSystemFonts() {
  if (engine_ != nullptr) FlutterDesktopEngineReloadSystemFonts(engine_);
}

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  if (engine_ == nullptr) return;
  // There is one slot: a callback set before the next frame replaces the one still waiting.
  next_frame_callback_ = std::move(callback);
  FlutterDesktopEngineSetNextFrameCallback(
      engine_,
      [](void* user_data) {
        auto* self = static_cast<FlutterEngine*>(user_data);
        // The slot is emptied before the call, so the callback can set a new one for the following
        // frame without having it wiped afterwards.
        std::function<void()> pending = std::exchange(self->next_frame_callback_, nullptr);
        if (pending) pending();
      },
      this);
}

BinaryMessenger* FlutterEngine::messenger() {
  return messenger_.get();
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  owns_engine_ = false;
  return engine_;
}

}  // namespace flutter
