#!/usr/bin/env python3
"""Reads the resources back from a built TORQUENIX.exe and checks them.

Usage: check_resources.py TORQUENIX.exe

Checks the icon group 101 and its images, the version block, the
manifest and the texts in the string table. The expected values are written out here on purpose, not taken
from the resource script, so a slip on either side shows up as a failure.
Needs pefile (Debian: python3-pefile, with the system's python3).
Prints one line per check and "N passed, M failed" last; exits 0 only when
nothing failed.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

try:
    import pefile
except ImportError:
    sys.stderr.write("check_resources.py needs pefile: install python3-pefile and run it with that python3\n")
    sys.exit(1)

RT_ICON = 3
RT_STRING = 6
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

ICON_GROUP_ID = 101
ICON_SIZES = [16, 24, 32, 48, 64, 96, 128, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

FILE_VERSION = (19, 1, 1, 403)
FLAGS_MASK = 0x3F
FLAGS = 0
FILE_OS = 0x4
FILE_TYPE = 0x1
FILE_SUBTYPE = 0

STRING_TABLE = "040904e4"
STRINGS = {
    "FileDescription": "TORQUENIX 19.1.1+403",
    "FileVersion": "19.1.1+403",
    "InternalName": "TORQUENIX 19.1.1+403",
    "OriginalFilename": "TORQUENIX.exe",
    "ProductName": "TORQUENIX 19.1.1+403",
    "ProductVersion": "19.1.1+403",
}
# Present with a value of our choosing.
FREE_STRINGS = ("CompanyName", "LegalCopyright")
TRANSLATION = (0x0409, 0x04E4)

# The texts the program shows, by string id: the close confirmation's question and caption, and what a
# first copy that cannot start says.
USER_TEXTS = {
    1000: "Tem certeza que deseja sair do sistema?",
    1001: "Sair",
    1010: "O TORQUENIX não pôde verificar se já está aberto: o sistema recusou o controle que impede duas cópias "
    "abertas ao mesmo tempo. Reinicie o computador e abra o TORQUENIX de novo.",
    1011: "O TORQUENIX não pôde criar a sua janela. Feche outros programas ou reinicie o computador e abra o "
    "TORQUENIX de novo.",
    1012: "O TORQUENIX não pôde abrir o arquivo %1, que faz parte da sua instalação. Reinstale o TORQUENIX.",
    1013: "O TORQUENIX não pôde iniciar a aplicação. Reinstale o TORQUENIX.",
    1014: "Mensagem do sistema (erro %1!u!): %2",
}

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
WINDOWS_SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
COMPATIBILITY_V1 = "urn:schemas-microsoft-com:compatibility.v1"
SUPPORTED_OS = {
    "Windows 10/11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
}


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, condition, detail=""):
        if condition:
            self.passed += 1
            print(f"ok   {what}")
        else:
            self.failed += 1
            print(f"FAIL {what}" + (f": {detail}" if detail else ""))
        return condition


def resources_by_id(pe):
    """Maps (type id, name id) to the bytes of the first language entry."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            if rtype.id is None or name.id is None:
                continue
            data = name.directory.entries[0].data.struct
            found[(rtype.id, name.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def check_icons(report, resources):
    group = resources.get((RT_GROUP_ICON, ICON_GROUP_ID))
    if not report.check(f"icon group {ICON_GROUP_ID} present", group is not None):
        return
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    report.check("icon group header", (reserved, kind) == (0, 1), f"reserved {reserved}, type {kind}")
    report.check("icon group has 8 images", count == len(ICON_SIZES), f"it has {count}")
    sizes = []
    for index in range(count):
        width, height, colours, _, planes, bits, length, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        size = width or 256
        sizes.append(size)
        where = f"icon image {index + 1} ({size} px)"
        report.check(f"{where}: group entry square, 32 bpp, no palette",
                     width == height and bits == 32 and planes == 1 and colours == 0,
                     f"{width}x{height}, {bits} bpp, {planes} planes, {colours} colours")
        image = resources.get((RT_ICON, icon_id))
        if not report.check(f"{where}: RT_ICON {icon_id} present", image is not None):
            continue
        report.check(f"{where}: size matches group entry", len(image) == length, f"{len(image)} != {length}")
        if not report.check(f"{where}: stored as bitmap, not PNG",
                            not image.startswith(PNG_SIGNATURE) and len(image) >= 40
                            and struct.unpack_from("<I", image, 0)[0] == 40,
                            f"starts with {image[:8].hex()}"):
            continue
        header_size, dib_width, dib_height, dib_planes, dib_bits, compression = struct.unpack_from("<IiiHHI", image, 0)
        report.check(f"{where}: DIB {size}x{2 * size} (colour + mask), 32 bpp, uncompressed",
                     (dib_width, dib_height, dib_planes, dib_bits, compression) == (size, 2 * size, 1, 32, 0),
                     f"{dib_width}x{dib_height}, {dib_planes} planes, {dib_bits} bpp, compression {compression}")
        mask_stride = (size + 31) // 32 * 4
        expected_length = 40 + size * size * 4 + mask_stride * size
        report.check(f"{where}: holds colour bitmap and AND mask", len(image) == expected_length,
                     f"{len(image)} bytes, expected {expected_length}")
    report.check("icon sizes are 16, 24, 32, 48, 64, 96, 128, 256", sorted(sizes) == ICON_SIZES, f"they are {sizes}")


def check_version(report, pe):
    if not report.check("version block present", bool(getattr(pe, "VS_FIXEDFILEINFO", None))):
        return
    fixed = pe.VS_FIXEDFILEINFO[0]

    def numbers(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    file_version = numbers(fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = numbers(fixed.ProductVersionMS, fixed.ProductVersionLS)
    report.check("fixed file version 19.1.1.403", file_version == FILE_VERSION, f"{file_version}")
    report.check("fixed product version 19.1.1.403", product_version == FILE_VERSION, f"{product_version}")
    for what, actual, expected in (
            ("flags mask", fixed.FileFlagsMask, FLAGS_MASK),
            ("flags", fixed.FileFlags, FLAGS),
            ("operating system", fixed.FileOS, FILE_OS),
            ("file type", fixed.FileType, FILE_TYPE),
            ("file subtype", fixed.FileSubtype, FILE_SUBTYPE)):
        report.check(f"{what} {expected:#x}", actual == expected, f"{actual:#x}")

    tables = []
    translations = []
    for info in (entry for group in pe.FileInfo for entry in group):
        if info.Key == b"StringFileInfo":
            tables.extend(info.StringTable)
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                # pefile renders the language and code page words as text, e.g. "0x0409 0x04e4".
                value = var.entry.get(b"Translation")
                if value is not None:
                    translations.append(tuple(int(word, 16) for word in value.split()))
    names = [table.LangID.decode() for table in tables]
    if not report.check(f"one string table {STRING_TABLE}", names == [STRING_TABLE], f"tables {names}"):
        return
    strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
    for key, expected in STRINGS.items():
        actual = strings.get(key)
        report.check(f"{key} = {expected!r}", actual == expected, f"it is {actual!r}")
    for key in FREE_STRINGS:
        report.check(f"{key} present", bool(strings.get(key)), "missing or empty")
    extra = sorted(set(strings) - set(STRINGS) - set(FREE_STRINGS))
    report.check("no other version strings", not extra, f"also {extra}")
    report.check("Translation 0x0409, 0x04E4", translations == [TRANSLATION],
                 f"it is {[tuple(hex(word) for word in pair) for pair in translations]}")


def check_manifest(report, resources):
    manifest = resources.get((RT_MANIFEST, 1))
    if not report.check("manifest 1 present", manifest is not None):
        return
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        report.check("manifest is well-formed XML", False, str(error))
        return
    report.check("manifest root is an assembly", root.tag == f"{{{ASM_V1}}}assembly", root.tag)
    level = root.find(f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/{{{ASM_V3}}}requestedPrivileges"
                      f"/{{{ASM_V3}}}requestedExecutionLevel")
    if report.check("requestedExecutionLevel present", level is not None):
        report.check("execution level asInvoker", level.get("level") == "asInvoker", f"{level.get('level')!r}")
        report.check("uiAccess false", level.get("uiAccess") == "false", f"{level.get('uiAccess')!r}")
    dpi = root.find(f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings/{{{WINDOWS_SETTINGS_2016}}}dpiAwareness")
    report.check("dpiAwareness PerMonitorV2 (2016 namespace)",
                 dpi is not None and (dpi.text or "").strip() == "PerMonitorV2",
                 "missing" if dpi is None else f"{dpi.text!r}")
    listed = {element.get("Id", "").lower() for element in
              root.findall(f"{{{COMPATIBILITY_V1}}}compatibility/{{{COMPATIBILITY_V1}}}application"
                           f"/{{{COMPATIBILITY_V1}}}supportedOS")}
    for system, guid in SUPPORTED_OS.items():
        report.check(f"supportedOS {system}", guid in listed, f"listed: {sorted(listed)}")


def string_resource(resources, string_id):
    """The text of |string_id| in the string table, None when there is none. Strings are kept in blocks of
    16: block id // 16 + 1, each entry a 16-bit length followed by that many UTF-16 units."""
    block = resources.get((RT_STRING, string_id // 16 + 1))
    if block is None:
        return None
    offset = 0
    for index in range(16):
        (length,) = struct.unpack_from("<H", block, offset)
        offset += 2
        if index == string_id % 16:
            return block[offset:offset + 2 * length].decode("utf-16-le") if length else None
        offset += 2 * length
    return None


def check_texts(report, resources):
    for string_id, expected in USER_TEXTS.items():
        actual = string_resource(resources, string_id)
        report.check(f"string {string_id} = {expected!r}", actual == expected, f"it is {actual!r}")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check_resources.py TORQUENIX.exe\n")
        return 2
    report = Report()
    try:
        pe = pefile.PE(argv[1])
    except (OSError, pefile.PEFormatError) as error:
        report.check(f"{argv[1]} is a readable PE file", False, str(error))
    else:
        resources = resources_by_id(pe)
        check_icons(report, resources)
        check_version(report, pe)
        check_manifest(report, resources)
        check_texts(report, resources)
    print(f"{report.passed} passed, {report.failed} failed")
    return 0 if report.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
