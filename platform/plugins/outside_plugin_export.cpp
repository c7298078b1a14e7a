// The one function of an outside plugin library that the program calls, by the name the real library
// exports it under. Built once per library with OUTSIDE_PLUGIN_REGISTER (the exported function's name)
// and OUTSIDE_PLUGIN_CHANNEL (the channel it claims) defined by the build.

#include "outside_plugin.h"

#if defined(_WIN32)
#define OUTSIDE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define OUTSIDE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" OUTSIDE_PLUGIN_EXPORT void OUTSIDE_PLUGIN_REGISTER(FlutterDesktopPluginRegistrarRef registrar) {
  RegisterOutsidePlugin(registrar, OUTSIDE_PLUGIN_CHANNEL);
}
