#ifndef DART_APP_UPDATE_VIEW_H_
#define DART_APP_UPDATE_VIEW_H_

#include <flutter_standin_app.h>

#include <functional>
#include <nlohmann/json.hpp>

// The application's view of the desktop program's updater, on the "torquenix/update" channel: it asks
// for the state as it starts and takes every "stateChanged" after that. |on_state| gets each state map
// as JSON ({"state": ..., "version": ..., ...}).
//   |check_now|: it calls "checkNow" once it listens;
//   |install_when_ready|: it calls "installAndRestart" the first time the state is "ready".
void WatchUpdates(const FlutterStandinEngineServices& services, bool check_now, bool install_when_ready,
                  std::function<void(const nlohmann::ordered_json&)> on_state);

// Calls "checkNow", once WatchUpdates has begun.
void CheckForUpdatesNow();

#endif  // DART_APP_UPDATE_VIEW_H_
