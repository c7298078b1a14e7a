#!/usr/bin/python3
"""Builds the Windows setup program from the bundle folder.

Copies the bundle into a staging folder, signs every PE file there (and the setup's helper), writes the
list of the build's files with the size and SHA-256 of each as signed (taken from the bundle as it is
now, so that a file added to the bundle is never forgotten; the setup checks what it wrote against it)
and runs makensis on setup.nsi, which signs the uninstaller and the setup through sign.sh. The bundle
itself is left as the build made it.

The product's name, version and company come from the version block of the bundle's program file,
which the program's resources define; the names that the program and the setup share (--names) from
the build's shared_names.nsh.

Signing certificate: TORQUENIX_SIGNING_PFX and TORQUENIX_SIGNING_PASSWORD_FILE (and optionally
TORQUENIX_SIGNING_TIMESTAMP_URL) name a real one; without them a throwaway one is made once in the
signing folder (signing_certificate.sh).

For the updater's tests only: --test-update-wait-steps N makes a setup that waits N quarter seconds,
not a minute, for the running program to go when the updater starts it. It is written into the
generated product.nsh, and refused with a real certificate (TORQUENIX_SIGNING_PFX): a setup that can be
released always waits the minute.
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
# The installed file list of copies from before build folders, which the setup and the uninstaller
# still read to take such a copy's files away.
FILE_LIST = "installed-files.txt"
# The build's files with their sizes and SHA-256, which the setup's helper checks the written build
# against; in the setup only, not installed.
BUILD_LIST = "build-files.txt"
HELPER = "setup_helper.exe"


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


def write_build_list(path, staging, files):
    """The build's files as the setup installs them (signed): "SHA256 SIZE PATH" a line, the path
    relative to the build's folder with backslashes, UTF-8."""
    lines = []
    for f in files:
        data = (staging / f).read_bytes()
        lines.append("%s %d %s" % (hashlib.sha256(data).hexdigest(), len(data), windows_path(f)))
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def write_install_commands(path, staging, files, target_folder):
    """NSIS commands that write |files| from |staging| into |target_folder| (an NSIS path)."""
    commands = []
    current = None
    for f in files:
        folder = f.parent
        if folder != current:
            target = target_folder if folder == pathlib.Path(".") else target_folder + "\\" + nsis_text(windows_path(folder))
            commands.append('SetOutPath "%s"' % target)
            current = folder
        commands.append('File "%s"' % nsis_text(str(staging / f)))
    commands.append('SetOutPath "$INSTDIR"')
    path.write_text("\n".join(commands) + "\n", encoding="utf-8")


def nsis_define(path, name):
    """The value of |name| in an NSIS header of "!define NAME "value"" lines."""
    for line in path.read_text(encoding="utf-8").splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] == "!define" and parts[1] == name:
            return parts[2].strip('"')
    sys.exit("%s defines no %s" % (path, name))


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


def inputs_digest(bundle, files, env, names, extra, helper):
    """A digest of everything the setup is made from, to skip rebuilding an unchanged one."""
    digest = hashlib.sha256()
    digest.update(helper.read_bytes())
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
    parser.add_argument("--helper", required=True, type=pathlib.Path, help="setup_helper.exe")
    parser.add_argument("--test-update-wait-steps", type=int, help="tests only: the update's shorter wait")
    args = parser.parse_args()
    if args.test_update_wait_steps is not None and os.environ.get("TORQUENIX_SIGNING_PFX"):
        sys.exit("--test-update-wait-steps is for the tests' setups only, never one signed with a real "
                 "certificate (TORQUENIX_SIGNING_PFX)")
    test_defines = {}
    if args.test_update_wait_steps is not None:
        test_defines["TEST_UPDATE_WAIT_STEPS"] = str(args.test_update_wait_steps)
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
    names = args.names.resolve()
    launcher = pathlib.Path(nsis_define(names, "LAUNCHER_FOLDER_NAME")) / PROGRAM
    if launcher not in files:
        sys.exit("the bundle holds no launcher: %s" % launcher)
    build_folder = nsis_define(names, "BUILD_FOLDER_PREFIX") + version
    test_marks = "".join(" %s=%s" % item for item in sorted(test_defines.items()))
    digest = inputs_digest(bundle, files, env, names, setup_name + test_marks, args.helper)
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
    shutil.rmtree(generated, ignore_errors=True)
    generated.mkdir()
    shutil.copy(args.helper, generated / HELPER)
    subprocess.run([str(HERE / "sign.sh"), str(generated / HELPER)], env=env, check=True)
    write_build_list(generated / BUILD_LIST, staging, files)
    # Written into the stage folder, which becomes the build's folder once checked.
    write_install_commands(generated / "install_files.nsh", staging, files, "$INSTDIR\\" + nsis_text(nsis_define(names, "STAGE_FOLDER_PREFIX") + version))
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
        "BUILD_LIST": BUILD_LIST,
        "HELPER": HELPER,
        "BUILD_FOLDER": build_folder,
        "GENERATED": str(generated),
        "SIGN": str(HERE / "sign.sh"),
        "OUTPUT": str(setup),
    }
    defines.update(test_defines)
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
