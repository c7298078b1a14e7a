// What every stand-in outside plugin library does when the program registers it (outside_plugin.cpp),
// for the one function each library exports (outside_plugin_export.cpp).
#ifndef PLATFORM_PLUGINS_OUTSIDE_PLUGIN_H_
#define PLATFORM_PLUGINS_OUTSIDE_PLUGIN_H_

#include <flutter_plugin_registrar.h>

// Claims |channel| on the registrar's messenger and answers each call on it as not implemented.
void RegisterOutsidePlugin(FlutterDesktopPluginRegistrarRef registrar, const char* channel);

#endif  // PLATFORM_PLUGINS_OUTSIDE_PLUGIN_H_
