#ifndef FLUTTER_DESKTOP_ENGINE_H_
#define FLUTTER_DESKTOP_ENGINE_H_

#include <stdbool.h>
#include <wchar.h>

#include "flutter_export.h"
#include "flutter_messenger.h"
#include "flutter_plugin_registrar.h"

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct FlutterDesktopEngine* FlutterDesktopEngineRef;

// What the engine runs. Relative paths are resolved against the folder of the running executable.
typedef struct {
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* aot_library_path;
  // Null or empty: the application's default entry point.
  const char* dart_entrypoint;
  int dart_entrypoint_argc;
  const char** dart_entrypoint_argv;
} FlutterDesktopEngineProperties;

typedef void (*FlutterDesktopEngineCallback)(void* user_data);

// Copies |properties|. Null when they cannot describe an engine: |properties| or a path is null, or
// dart_entrypoint_argv does not hold dart_entrypoint_argc strings.
FLUTTER_EXPORT FlutterDesktopEngineRef
FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* properties);

// Destroys the engine and, before it, each plugin registrar in the order they were made (their
// destruction handlers run). From its start no channel callback receives messages any more.
FLUTTER_EXPORT bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine);

// Starts the application at |entry_point| (null or empty: the one of the properties, else the
// default one); false when it cannot be loaded or the engine runs already.
FLUTTER_EXPORT bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine, const char* entry_point);

// The registrar for |plugin_name|: the same one for the same name during the engine's life.
FLUTTER_EXPORT FlutterDesktopPluginRegistrarRef
FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine, const char* plugin_name);

FLUTTER_EXPORT FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine);

FLUTTER_EXPORT void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine);

// |callback| runs once, when the next frame has been produced; a later call replaces an earlier one.
FLUTTER_EXPORT void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                                             FlutterDesktopEngineCallback callback,
                                                             void* user_data);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_DESKTOP_ENGINE_H_
