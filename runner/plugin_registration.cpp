#include "plugin_registration.h"

#include <vexolt_plugin/vexolt_plugin.h>

#include <string>

#include "outside_plugins.h"

namespace {

struct PluginLibrary {
  // The registrar's key: the registration function's name without "RegisterWithRegistrar".
  const char* key;
  void (*register_with_registrar)(FlutterDesktopPluginRegistrarRef registrar);
};

// In registration order. Not constexpr: the address of an imported function is known only once the
// loader has filled in the import table.
const PluginLibrary kPluginLibraries[] = {
    {"ConnectivityPlusWindowsPlugin", ConnectivityPlusWindowsPluginRegisterWithRegistrar},
    {"DiskSpace_2Plugin", DiskSpace_2PluginRegisterWithRegistrar},
    {"FileSelectorWindows", FileSelectorWindowsRegisterWithRegistrar},
    {"FlutterLibserialportPlugin", FlutterLibserialportPluginRegisterWithRegistrar},
    {"FlutterUsbSerialPlugin", FlutterUsbSerialPluginRegisterWithRegistrar},
    {"FullscreenWindowPluginCApi", FullscreenWindowPluginCApiRegisterWithRegistrar},
    {"JustAudioWindowsPlugin", JustAudioWindowsPluginRegisterWithRegistrar},
    {"PermissionHandlerWindowsPlugin", PermissionHandlerWindowsPluginRegisterWithRegistrar},
    {"VexoltPlugin", VexoltPluginRegisterWithRegistrar},
    {"SharePlusWindowsPluginCApi", SharePlusWindowsPluginCApiRegisterWithRegistrar},
    {"UrlLauncherWindows", UrlLauncherWindowsRegisterWithRegistrar},
};

}  // namespace

void RegisterAppPlugins(flutter::PluginRegistry& registry) {
  for (const PluginLibrary& library : kPluginLibraries) {
    const FlutterDesktopPluginRegistrarRef registrar = registry.LookUpRegistrar(std::string(library.key));
    // Only an engine that is not running has no registrar to give, and a plugin library may well not
    // expect a null one.
    if (registrar != nullptr) {
      library.register_with_registrar(registrar);
    }
  }
}
