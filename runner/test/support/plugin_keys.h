#ifndef RUNNER_TEST_SUPPORT_PLUGIN_KEYS_H_
#define RUNNER_TEST_SUPPORT_PLUGIN_KEYS_H_

// The registrar keys of the eleven plugin libraries, in the order the program registers them, written
// down from their list rather than taken from the code.
inline constexpr const char* kPluginKeys[] = {
    "ConnectivityPlusWindowsPlugin", "DiskSpace_2Plugin",         "FileSelectorWindows",
    "FlutterLibserialportPlugin",    "FlutterUsbSerialPlugin",    "FullscreenWindowPluginCApi",
    "JustAudioWindowsPlugin",        "PermissionHandlerWindowsPlugin", "VexoltPlugin",
    "SharePlusWindowsPluginCApi",    "UrlLauncherWindows",
};

#endif  // RUNNER_TEST_SUPPORT_PLUGIN_KEYS_H_
