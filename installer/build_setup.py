#!/usr/bin/python3
"""Builds the Windows setup program from the bundle folder.

Copies the bundle into a staging folder, signs every PE file there, writes the list of files to install
(taken from the bundle as it is now, so that a file added to the bundle is never forgotten) and runs
makensis on setup.nsi, which signs the uninstaller and the setup through sign.sh. The bundle itself is
left as the build made it.

The product's name, version and company come from the version block of the bundle's program file,
which the program's resources define; the names that the program and the setup share (--names) from
the build's shared_names.nsh.

Signing certificate: TORQUENIX_SIGNING_PFX and TORQUENIX_SIGNING_PASSWORD_FILE (and optionally
TORQUENIX_SIGNING_TIMESTAMP_URL) name a real one; without them a throwaway one is made once in the
signing folder (signing_certificate.sh).
"""

import argparse
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys

import pefile

HERE = pathlib.Path(__file__).resolve().parent
# The release scripts' reading of PE files, one copy for both.
sys.path.insert(0, str(HERE.parent / "release"))
from pe_file import is_pe  # noqa: E402

PROGRAM = "TORQUENIX.exe"
# The list of installed files, kept in the install folder for upgrades and the uninstaller.
FILE_LIST = "installed-files.txt"


def version_block(program):
    """The fixed file version (a.b.c.d) and the string table of |program|'s version block."""
    pe = pefile.PE(str(program), fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = pe.VS_FIXEDFILEINFO[0]
    version = "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return version, strings


def bundle_files(bundle):
    """Relative paths of every file under |bundle|, sorted."""
    return sorted(p.relative_to(bundle) for p in bundle.rglob("*") if p.is_file())


def nsis_text(text):
    """|text| as an NSIS string literal's content: $ and quotes escaped."""
    return text.replace("$", "$$").replace('"', '$\\"')


def windows_path(relative):
    return str(relative).replace("/", "\\")


def write_file_list(path, files):
    """The installed file list: files first, then their folders, deepest first, each ending in a
    backslash. One path a line, UTF-16LE without a byte-order mark, as the setup reads it."""
    folders = set()
    for f in files:
        folders.update(f.parents)
    folders.discard(pathlib.Path("."))
    lines = [windows_path(f) for f in files]
    lines += [windows_path(d) + "\\" for d in sorted(folders, key=lambda d: (-len(d.parts), str(d)))]
    path.write_bytes("\r\n".join(lines + [""]).encode("utf-16-le"))


def write_install_commands(path, staging, files):
    """NSIS commands that install |files| from |staging| into $INSTDIR."""
    commands = []
    current = None
    for f in files:
        folder = f.parent
        if folder != current:
            target = "$INSTDIR" if folder == pathlib.Path(".") else "$INSTDIR\\" + nsis_text(windows_path(folder))
            commands.append('SetOutPath "%s"' % target)
            current = folder
        commands.append('File "%s"' % nsis_text(str(staging / f)))
    commands.append('SetOutPath "$INSTDIR"')
    path.write_text("\n".join(commands) + "\n", encoding="utf-8")


def signing_environment(signing_folder):
    env = dict(os.environ)
    if env.get("TORQUENIX_SIGNING_PFX"):
        if not env.get("TORQUENIX_SIGNING_PASSWORD_FILE"):
            sys.exit("TORQUENIX_SIGNING_PFX is set but TORQUENIX_SIGNING_PASSWORD_FILE is not")
        return env
    subprocess.run([str(HERE / "signing_certificate.sh"), str(signing_folder)], check=True)
    env["TORQUENIX_SIGNING_PFX"] = str(signing_folder / "signing.pfx")
    env["TORQUENIX_SIGNING_PASSWORD_FILE"] = str(signing_folder / "signing-password.txt")
    env.pop("TORQUENIX_SIGNING_TIMESTAMP_URL", None)
    return env


def inputs_digest(bundle, files, env, names, extra):
    """A digest of everything the setup is made from, to skip rebuilding an unchanged one."""
    digest = hashlib.sha256()
    for f in files:
        digest.update(str(f).encode() + b"\0" + (bundle / f).read_bytes())
    for source in sorted(HERE.glob("*")):
        if source.is_file():
            digest.update(source.name.encode() + b"\0" + source.read_bytes())
    for name in ("TORQUENIX_SIGNING_PFX", "TORQUENIX_SIGNING_TIMESTAMP_URL"):
        digest.update(env.get(name, "").encode() + b"\0")
    digest.update(pathlib.Path(env["TORQUENIX_SIGNING_PFX"]).read_bytes())
    digest.update(names.read_bytes())
    digest.update(extra.encode())
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, type=pathlib.Path)
    parser.add_argument("--package", required=True, type=pathlib.Path, help="output folder")
    parser.add_argument("--signing", required=True, type=pathlib.Path, help="folder of the throwaway certificate")
    parser.add_argument("--names", required=True, type=pathlib.Path, help="the build's shared_names.nsh")
    args = parser.parse_args()
    bundle = args.bundle.resolve()
    package = args.package.resolve()

    version, strings = version_block(bundle / PROGRAM)
    product = pathlib.PurePath(strings["OriginalFilename"]).stem
    company = strings["CompanyName"]
    setup_name = "%s-%s-setup.exe" % (product, version)
    setup = package / setup_name

    env = signing_environment(args.signing.resolve())
    env["TORQUENIX_SIGNING_NAME"] = product
    files = bundle_files(bundle)
    if FILE_LIST in {str(f) for f in files}:
        sys.exit("the bundle holds a file named like the installed file list: %s" % FILE_LIST)
    names = args.names.resolve()
    digest = inputs_digest(bundle, files, env, names, setup_name)
    stamp = package / "setup.inputs"
    if setup.exists() and stamp.exists() and stamp.read_text() == digest:
        return

    package.mkdir(parents=True, exist_ok=True)
    for old in package.glob("*-setup.exe"):
        old.unlink()
    stamp.unlink(missing_ok=True)
    staging = package / "staging"
    shutil.rmtree(staging, ignore_errors=True)
    shutil.copytree(bundle, staging)
    signed = 0
    for f in files:
        if is_pe(staging / f):
            subprocess.run([str(HERE / "sign.sh"), str(staging / f)], env=env, check=True)
            signed += 1

    generated = package / "nsis"
    generated.mkdir(exist_ok=True)
    write_file_list(generated / FILE_LIST, files)
    write_install_commands(generated / "install_files.nsh", staging, files)
    # The setup's and the uninstaller's icon: the program's own.
    with open(generated / "program.ico", "wb") as icon:
        subprocess.run(["wrestool", "--extract", "--type=14", str(bundle / PROGRAM)], stdout=icon, check=True)
    defines = {
        "PRODUCT_NAME": product,
        "PRODUCT_VERSION": version,
        "COMPANY_NAME": company,
        "LEGAL_COPYRIGHT": strings.get("LegalCopyright", ""),
        "PROGRAM_FILE": PROGRAM,
        "FILE_LIST": FILE_LIST,
        "GENERATED": str(generated),
        "SIGN": str(HERE / "sign.sh"),
        "OUTPUT": str(setup),
    }
    with open(generated / "product.nsh", "w", encoding="utf-8") as out:
        for name, value in defines.items():
            out.write('!define %s "%s"\n' % (name, nsis_text(value)))
    subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8", "-DPRODUCT_HEADER=" + str(generated / "product.nsh"),
                    "-DSHARED_NAMES=" + str(names),
                    str(HERE / "setup.nsi")], env=env, check=True)
    stamp.write_text(digest)
    print("Setup: %s (%d bytes; %d files, %d of them signed in the bundle)" % (setup, setup.stat().st_size, len(files), signed))


if __name__ == "__main__":
    main()
