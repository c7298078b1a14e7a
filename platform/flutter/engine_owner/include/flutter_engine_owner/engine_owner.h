#ifndef FLUTTER_ENGINE_OWNER_ENGINE_OWNER_H_
#define FLUTTER_ENGINE_OWNER_ENGINE_OWNER_H_

#include <flutter_desktop_engine.h>

#include <memory>

// An engine made with FlutterDesktopEngineCreate, destroyed with its owner. Empty (null) when the
// creation failed. An engine handed to FlutterDesktopViewControllerCreate belongs to the controller
// from then on: release() it from the owner first.
struct EngineDestroyer {
  void operator()(FlutterDesktopEngineRef engine) const { FlutterDesktopEngineDestroy(engine); }
};
using UniqueEngine = std::unique_ptr<FlutterDesktopEngine, EngineDestroyer>;

#endif  // FLUTTER_ENGINE_OWNER_ENGINE_OWNER_H_
