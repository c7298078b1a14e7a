/*
 * Gives the application's end of an engine as C functions that forward to its messenger: messages
 * out, handlers in, and delivery of what is queued. The remaining functions read records the
 * engine keeps, so that a caller can check what was asked of it.
 */
#include <flutter_dart_side.h>

#include "engine.h"

void FlutterDesktopEngineSendFromDart(FlutterDesktopEngineRef engine,
                                      const char* channel,
                                      const uint8_t* message,
                                      size_t message_size,
                                      FlutterDesktopDartReplyCallback reply,
                                      void* user_data) {
  engine->messenger.Deliver(channel, message, message_size, reply, user_data);
}

void FlutterDesktopEngineSetDartMessageHandler(FlutterDesktopEngineRef engine,
                                               const char* channel,
                                               FlutterDesktopDartMessageHandler handler,
                                               void* user_data) {
  engine->messenger.SetApplicationHandler(channel, handler, user_data);
}

// Handlers and reply callbacks run on the calling thread, before this returns.
void FlutterDesktopEngineDeliverToDart(FlutterDesktopEngineRef engine) {
  engine->messenger.DeliverToApplication();
}

size_t FlutterDesktopEngineGetRegistrarLookupCount(FlutterDesktopEngineRef engine) {
  return engine->registrar_lookups.size();
}

// The text belongs to the engine, and the next registrar lookup may move it, so copy it before
// then. After two lookups, indexes 0 and 1 are valid and 2 gives null.
const char* FlutterDesktopEngineGetRegistrarLookupKey(FlutterDesktopEngineRef engine, size_t index) {
  if (index >= engine->registrar_lookups.size()) return nullptr;
  return engine->registrar_lookups[index].c_str();
}

size_t FlutterDesktopEngineGetSystemFontReloadCount(FlutterDesktopEngineRef engine) {
  return engine->system_font_reloads;
}
