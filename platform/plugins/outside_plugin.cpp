// One of the outside plugin libraries the application registers. The real ones do their own work; this
// stand-in only claims its channel and answers every call as not implemented (an empty reply).
//
// Built once per library with OUTSIDE_PLUGIN_REGISTER (the exported function's name) and
// OUTSIDE_PLUGIN_CHANNEL (the channel it claims) defined by the build.

#include <flutter_plugin_registrar.h>

#if defined(_WIN32)
#define OUTSIDE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define OUTSIDE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

void AnswerNotImplemented(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message, void*) {
  FlutterDesktopMessengerSendResponse(messenger, message->response_handle, nullptr, 0);
}

}  // namespace

extern "C" OUTSIDE_PLUGIN_EXPORT void OUTSIDE_PLUGIN_REGISTER(FlutterDesktopPluginRegistrarRef registrar) {
  FlutterDesktopMessengerSetCallback(FlutterDesktopPluginRegistrarGetMessenger(registrar), OUTSIDE_PLUGIN_CHANNEL,
                                     AnswerNotImplemented, nullptr);
}
