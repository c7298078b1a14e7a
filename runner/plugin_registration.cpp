#include "plugin_registration.h"

#include <vexolt_plugin/vexolt_plugin.h>

#include <string>

#include "support_events.h"

// Made by the build from cmake/plugins.cmake.
#include "outside_plugins.h"

namespace {

struct PluginLibrary {
  // The registrar's key: the registration function's name without "RegisterWithRegistrar".
  const char* key;
  void (*register_with_registrar)(FlutterDesktopPluginRegistrarRef registrar);
};

// A row of the table from the registrar key alone, so that key and function cannot disagree.
#define PLUGIN_LIBRARY(key) {#key, key##RegisterWithRegistrar}

// In registration order. Not constexpr: the address of an imported function is known only once the
// loader has filled in the import table. The libraries themselves are listed in cmake/plugins.cmake,
// from which the build makes the outside libraries' declarations.
const PluginLibrary kPluginLibraries[] = {
    PLUGIN_LIBRARY(ConnectivityPlusWindowsPlugin),
    PLUGIN_LIBRARY(DiskSpace_2Plugin),
    PLUGIN_LIBRARY(FileSelectorWindows),
    PLUGIN_LIBRARY(FlutterLibserialportPlugin),
    PLUGIN_LIBRARY(FlutterUsbSerialPlugin),
    PLUGIN_LIBRARY(FullscreenWindowPluginCApi),
    PLUGIN_LIBRARY(JustAudioWindowsPlugin),
    PLUGIN_LIBRARY(PermissionHandlerWindowsPlugin),
    PLUGIN_LIBRARY(VexoltPlugin),
    PLUGIN_LIBRARY(SharePlusWindowsPluginCApi),
    PLUGIN_LIBRARY(UrlLauncherWindows),
};

#undef PLUGIN_LIBRARY

// The certificate plugin's answers go into the support log: only their kind, which is all it tells.
void LogVexoltReply(const char* method, const char* reply) { LogCertificateReply(method, reply); }

}  // namespace

void RegisterAppPlugins(flutter::PluginRegistry& registry) {
  VexoltPluginSetReplyObserver(LogVexoltReply);
  size_t registered = 0;
  for (const PluginLibrary& library : kPluginLibraries) {
    const FlutterDesktopPluginRegistrarRef registrar = registry.LookUpRegistrar(std::string(library.key));
    // Only an engine that is not running has no registrar to give, and a plugin library may well not
    // expect a null one.
    if (registrar != nullptr) {
      library.register_with_registrar(registrar);
      ++registered;
    }
  }
  LogPluginsRegistered(registered);
}
