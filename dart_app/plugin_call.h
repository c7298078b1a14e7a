#ifndef DART_APP_PLUGIN_CALL_H_
#define DART_APP_PLUGIN_CALL_H_

#include <flutter_standin_app.h>

#include <cstdint>
#include <vector>

#include "json_reply.h"

// Sends |message| on "vexolt" as the Dart side does and gives the answer to |answer|; false when no
// readable answer came.
bool CallVexolt(const FlutterStandinEngineServices& services, const std::vector<uint8_t>& message, JsonReply& answer);

#endif  // DART_APP_PLUGIN_CALL_H_
