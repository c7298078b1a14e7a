#!/usr/bin/env python3
"""Checks that TORQUENIX.exe binds the engine library and every plugin library through its import table.

Usage: check_imports.py TORQUENIX.exe

The system's loader then loads them before the program's code runs, and a missing library or
registration function stops the process before that. The libraries and the functions are written
out here, as the list of plugin libraries names them. Needs pefile (Debian: python3-pefile, with the
system's python3). Exits 0 only when every library and function is imported.
"""

import sys

try:
    import pefile
except ImportError:
    sys.stderr.write("check_imports.py needs pefile: install python3-pefile and run it with that python3\n")
    sys.exit(1)

# Library file: the functions the program must import from it.
EXPECTED_IMPORTS = {
    "flutter_windows.dll": [],
    "connectivity_plus_plugin.dll": ["ConnectivityPlusWindowsPluginRegisterWithRegistrar"],
    "disk_space_2_plugin.dll": ["DiskSpace_2PluginRegisterWithRegistrar"],
    "file_selector_windows_plugin.dll": ["FileSelectorWindowsRegisterWithRegistrar"],
    "flutter_libserialport_plugin.dll": ["FlutterLibserialportPluginRegisterWithRegistrar"],
    "flutter_usb_serial_plugin.dll": ["FlutterUsbSerialPluginRegisterWithRegistrar"],
    "fullscreen_window_plugin.dll": ["FullscreenWindowPluginCApiRegisterWithRegistrar"],
    "just_audio_windows_plugin.dll": ["JustAudioWindowsPluginRegisterWithRegistrar"],
    "permission_handler_windows_plugin.dll": ["PermissionHandlerWindowsPluginRegisterWithRegistrar"],
    "vexolt_plugin.dll": ["VexoltPluginRegisterWithRegistrar"],
    "share_plus_plugin.dll": ["SharePlusWindowsPluginCApiRegisterWithRegistrar"],
    "url_launcher_windows_plugin.dll": ["UrlLauncherWindowsRegisterWithRegistrar"],
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    image = pefile.PE(sys.argv[1], fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    imported = {
        entry.dll.decode().lower(): {symbol.name.decode() for symbol in entry.imports if symbol.name}
        for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])
    }
    failed = 0
    for library, functions in EXPECTED_IMPORTS.items():
        if library not in imported:
            print(f"FAIL {library} is not in the import table")
            failed += 1
            continue
        missing = [function for function in functions if function not in imported[library]]
        if missing:
            print(f"FAIL {library}: {', '.join(missing)} not imported")
            failed += 1
        else:
            print(f"ok   {library}")
    print(f"{len(EXPECTED_IMPORTS) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
