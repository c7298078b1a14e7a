#ifndef VEXOLT_PLUGIN_VEXOLT_PLUGIN_H_
#define VEXOLT_PLUGIN_VEXOLT_PLUGIN_H_

#include <flutter_plugin_registrar.h>

// The plugin library's public symbols. Its own build defines VEXOLT_PLUGIN_IMPLEMENTATION.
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

// Told of every answer the plugin gives, for a host that keeps a record of what happened (a support
// log). |method| is "getCertificate", "listCertificates", "signWithCertificate" or, for a method the
// plugin does not know, "other"; |reply| is "success", "notImplemented" or the error code. Never
// anything that the call brought or the answer carries: no bundle, no password, no certificate text,
// no data to sign, no signature. Called on the thread that answers, before the
// answer goes back.
typedef void (*VexoltReplyObserver)(const char* method, const char* reply);

// Makes |observer| the one told of every later answer; null stops it. The plugin answers the same
// with or without one.
VEXOLT_PLUGIN_EXPORT void VexoltPluginSetReplyObserver(VexoltReplyObserver observer);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // VEXOLT_PLUGIN_VEXOLT_PLUGIN_H_
