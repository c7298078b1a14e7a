#!/usr/bin/python3
"""Checks what vexolt_plugin.dll binds: it exports only its registration function and the reply
observer's setter, and every library it imports is the engine, libcrypto (both shipped beside it) or a
library of the system, one that a Windows installation holds in system32 (here: the Wine template
prefix's system32, which is Wine's copy of what Windows ships).

    check_plugin_binding.py vexolt_plugin.dll PREFIX

Needs pefile (Debian: python3-pefile, with the system's python3).
"""

import os
import sys

import pefile

EXPORTS = {"VexoltPluginRegisterWithRegistrar", "VexoltPluginSetReplyObserver"}
SHIPPED = {"flutter_windows.dll", "libcrypto-3-x64.dll"}


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    image = pefile.PE(sys.argv[1], fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                                              pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
    exported = getattr(image, "DIRECTORY_ENTRY_EXPORT", None)
    exports = {symbol.name.decode() for symbol in (exported.symbols if exported else []) if symbol.name}
    imports = {entry.dll.decode().lower() for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])}
    system = {name.lower() for name in os.listdir(os.path.join(sys.argv[2], "drive_c", "windows", "system32"))}
    failed = 0
    if exports != EXPORTS:
        print("FAIL exports: %s, expected %s" % (sorted(exports), sorted(EXPORTS)))
        failed += 1
    for library in sorted(imports):
        if library in SHIPPED or library in system:
            print("ok   %s" % library)
        else:
            print("FAIL %s is neither shipped nor a system library" % library)
            failed += 1
    for library in ("crypt32.dll", "ncrypt.dll"):
        if library not in imports:
            print("FAIL %s is not imported" % library)
            failed += 1
    print("%d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
