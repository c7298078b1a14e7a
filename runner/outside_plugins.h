#ifndef RUNNER_OUTSIDE_PLUGINS_H_
#define RUNNER_OUTSIDE_PLUGINS_H_

#include <flutter_plugin_registrar.h>

// The registration functions of the ten plugin libraries that come from outside this program, as each
// library exports it. Declared here because the program needs nothing else of theirs; the import
// table binds them, so the process does not start without them.
extern "C" {

__declspec(dllimport) void ConnectivityPlusWindowsPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void DiskSpace_2PluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void FileSelectorWindowsRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void FlutterLibserialportPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void FlutterUsbSerialPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void FullscreenWindowPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void JustAudioWindowsPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void PermissionHandlerWindowsPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void SharePlusWindowsPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);
__declspec(dllimport) void UrlLauncherWindowsRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef);

}  // extern "C"

#endif  // RUNNER_OUTSIDE_PLUGINS_H_
