#ifndef TORQUENIX_ENGINE_LAUNCH_H_
#define TORQUENIX_ENGINE_LAUNCH_H_

#include "engine.h"

// Starts the application |engine| runs, at |entry_point| (null or empty: the default one). False
// when it cannot be started. Each platform's build supplies its own definition.
bool LaunchApplication(FlutterDesktopEngine& engine, const char* entry_point);

#endif  // TORQUENIX_ENGINE_LAUNCH_H_
