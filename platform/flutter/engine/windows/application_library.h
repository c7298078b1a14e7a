#ifndef TORQUENIX_ENGINE_WINDOWS_APPLICATION_LIBRARY_H_
#define TORQUENIX_ENGINE_WINDOWS_APPLICATION_LIBRARY_H_

#include <base_win/win32_owners.h>
#include <flutter_standin_app.h>

#include <optional>

#include "../engine.h"

// The loaded application: its library stays loaded for as long as this lives.
struct ApplicationLibrary {
  UniqueLibrary module;
  FlutterStandinAppEntry entry = nullptr;
};

// Loads the application that |properties| describe, resolving relative paths against the folder of
// the running executable, so that the working directory does not matter. None when the ICU data file
// or the asset folder is missing, or when the library cannot be loaded or lacks the entry.
std::optional<ApplicationLibrary> LoadApplication(const EngineProperties& properties);

#endif  // TORQUENIX_ENGINE_WINDOWS_APPLICATION_LIBRARY_H_
