#ifndef FLUTTER_DART_SIDE_H_
#define FLUTTER_DART_SIDE_H_

// The application's end of the channels, for the stand-in application and for tools and tests that
// talk to plugins the way the application does. The desktop program and the plugins never use it.

#include <stddef.h>
#include <stdint.h>

#include "flutter_desktop_engine.h"

#if defined(__cplusplus)
extern "C" {
#endif

typedef void (*FlutterDesktopDartReplyCallback)(const uint8_t* reply, size_t reply_size, void* user_data);

// Sends |message| on |channel| as the application would. |reply| runs exactly once with the answer's
// bytes; a channel nobody handles answers with no bytes.
FLUTTER_EXPORT void FlutterDesktopEngineSendFromDart(FlutterDesktopEngineRef engine,
                                                     const char* channel,
                                                     const uint8_t* message,
                                                     size_t message_size,
                                                     FlutterDesktopDartReplyCallback reply,
                                                     void* user_data);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_DART_SIDE_H_
