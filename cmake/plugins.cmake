# The plugin libraries of the application: the one list that the program's link list and the stand-ins
# for the outside libraries are made from. The order in which the program registers them is the table
# in runner/plugin_registration.cpp.
#
# One row per library from outside this system: library file | registrar key | channel. The registrar
# key is the name of the library's exported registration function without "RegisterWithRegistrar";
# the channel is the one its stand-in claims.
set(TORQUENIX_OUTSIDE_PLUGINS
  "connectivity_plus_plugin|ConnectivityPlusWindowsPlugin|connectivity_plus"
  "disk_space_2_plugin|DiskSpace_2Plugin|disk_space_2"
  "file_selector_windows_plugin|FileSelectorWindows|file_selector_windows"
  "flutter_libserialport_plugin|FlutterLibserialportPlugin|flutter_libserialport"
  "flutter_usb_serial_plugin|FlutterUsbSerialPlugin|flutter_usb_serial"
  "fullscreen_window_plugin|FullscreenWindowPluginCApi|fullscreen_window"
  "just_audio_windows_plugin|JustAudioWindowsPlugin|just_audio_windows"
  "permission_handler_windows_plugin|PermissionHandlerWindowsPlugin|permission_handler_windows"
  "share_plus_plugin|SharePlusWindowsPluginCApi|share_plus"
  "url_launcher_windows_plugin|UrlLauncherWindows|url_launcher_windows"
)

# torquenix_plugin_row(<row> <library var> <key var> <channel var>): the fields of one row.
macro(torquenix_plugin_row row library_var key_var channel_var)
  string(REPLACE "|" ";" _torquenix_plugin_fields "${row}")
  list(GET _torquenix_plugin_fields 0 ${library_var})
  list(GET _torquenix_plugin_fields 1 ${key_var})
  list(GET _torquenix_plugin_fields 2 ${channel_var})
endmacro()

# Every plugin library the program binds: the outside ones and our own certificate plugin.
set(TORQUENIX_PLUGIN_LIBRARIES vexolt_plugin)
foreach(_torquenix_plugin IN LISTS TORQUENIX_OUTSIDE_PLUGINS)
  torquenix_plugin_row("${_torquenix_plugin}" _torquenix_library _torquenix_key _torquenix_channel)
  list(APPEND TORQUENIX_PLUGIN_LIBRARIES ${_torquenix_library})
endforeach()
