#ifndef VEXOLT_PLUGIN_VEXOLT_PLUGIN_H_
#define VEXOLT_PLUGIN_VEXOLT_PLUGIN_H_

#include <flutter_plugin_registrar.h>

// The plugin library's only public symbol. Its own build defines VEXOLT_PLUGIN_IMPLEMENTATION.
#if defined(_WIN32)
#if defined(VEXOLT_PLUGIN_IMPLEMENTATION)
#define VEXOLT_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VEXOLT_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define VEXOLT_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

// Opens the method channel "vexolt" on the registrar's messenger and keeps the plugin alive for as
// long as the engine keeps |registrar|. A null registrar is ignored.
VEXOLT_PLUGIN_EXPORT void VexoltPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // VEXOLT_PLUGIN_VEXOLT_PLUGIN_H_
