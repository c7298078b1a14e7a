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

// Sends |message| on |channel| as the application would. |reply| (may be null) runs exactly once with
// the answer's bytes: before this returns when the channel's handler answers at once, later when the
// handler keeps the message and answers later. A channel nobody handles answers with no bytes at once;
// a message still unanswered when the engine is destroyed is answered with no bytes then.
FLUTTER_EXPORT void FlutterDesktopEngineSendFromDart(FlutterDesktopEngineRef engine,
                                                     const char* channel,
                                                     const uint8_t* message,
                                                     size_t message_size,
                                                     FlutterDesktopDartReplyCallback reply,
                                                     void* user_data);

// Answers a message from the desktop program; |response| is the one the handler was given. Called at
// most once, before the handler returns; a handler that does not answer answers with no bytes.
typedef void (*FlutterDesktopDartRespond)(void* response, const uint8_t* reply, size_t reply_size);

// Takes the messages that the desktop program sends on one channel.
typedef void (*FlutterDesktopDartMessageHandler)(const uint8_t* message,
                                                 size_t message_size,
                                                 FlutterDesktopDartRespond respond,
                                                 void* response,
                                                 void* user_data);

// Makes |handler| take the messages that the desktop program sends on |channel|, replacing an earlier
// one; null removes it. A message on a channel without a handler is answered with no bytes.
FLUTTER_EXPORT void FlutterDesktopEngineSetDartMessageHandler(FlutterDesktopEngineRef engine,
                                                              const char* channel,
                                                              FlutterDesktopDartMessageHandler handler,
                                                              void* user_data);

// Hands the messages that wait for the Dart side to their handlers, in the order they were sent. An
// engine with a view does it by itself, from the view's message queue; an engine without one waits
// for this call.
FLUTTER_EXPORT void FlutterDesktopEngineDeliverToDart(FlutterDesktopEngineRef engine);

// The keys of the engine's registrar lookups so far, in call order and with repeats: how many there
// were, and the |index|th (null past the end; valid while the engine lives). Lets the application
// report how the desktop program registered its plugins.
FLUTTER_EXPORT size_t FlutterDesktopEngineGetRegistrarLookupCount(FlutterDesktopEngineRef engine);
FLUTTER_EXPORT const char* FlutterDesktopEngineGetRegistrarLookupKey(FlutterDesktopEngineRef engine, size_t index);

// How many times the engine was asked to reload the system fonts.
FLUTTER_EXPORT size_t FlutterDesktopEngineGetSystemFontReloadCount(FlutterDesktopEngineRef engine);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_DART_SIDE_H_
