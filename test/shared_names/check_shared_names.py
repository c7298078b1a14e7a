#!/usr/bin/env python3
"""Checks the names and the version that the build writes from cmake/SharedNames.cmake for every
language that uses them, against the values that the world outside the build knows them by.

Usage: check_shared_names.py FOLDER FEED_URL
    FOLDER: the build's generated/shared_names; FEED_URL: the update feed's URL the build was configured
    with (TORQUENIX_UPDATE_FEED_URL), which each language must spell the same.

The expected values are written out here on purpose, not taken from cmake/SharedNames.cmake: a rename
there must be a decision that this file records too, since older setups, other programs on the same
desktop shell and the application's Dart code go on using the old value. Prints one line per check
and "N passed, M failed" last; exits 0 only when nothing failed.
"""

import importlib.util
import pathlib
import re
import subprocess
import sys

NAMES = {
    "SINGLE_INSTANCE_MUTEX_NAME": "mutex",
    "WINDOW_CLASS_NAME": "FLUTTER_RUNNER_WIN32_WINDOW",
    "CERTIFICATE_SCRATCH_FILE_NAME": "cert_temp.pfx",
    "VEXOLT_CHANNEL_NAME": "vexolt",
    "GET_CERTIFICATE_METHOD": "getCertificate",
    "LIST_CERTIFICATES_METHOD": "listCertificates",
    "SIGN_WITH_CERTIFICATE_METHOD": "signWithCertificate",
    "INSTANCE_CHANNEL_NAME": "torquenix/instance",
    "FORWARDED_START_METHOD": "forwardedStart",
    "TAKE_FORWARDED_STARTS_METHOD": "takeForwardedStarts",
    "CERTIFICATE_PROG_ID": "TORQUENIX.Certificado",
    "THIRD_PARTY_NOTICES_FILE_NAME": "THIRD-PARTY-NOTICES.txt",
    "UPDATE_PLATFORM": "windows-x64",
    "UPDATE_PAYLOAD_TYPE": "application/vnd.torquenix.update+json",
    "UPDATE_CHANNEL_NAME": "torquenix/update",
    "UPDATE_STATE_METHOD": "state",
    "UPDATE_CHECK_NOW_METHOD": "checkNow",
    "INSTALL_AND_RESTART_METHOD": "installAndRestart",
    "UPDATE_STATE_CHANGED_METHOD": "stateChanged",
    "UPDATES_FOLDER_NAME": "updates",
    "BUILD_FOLDER_PREFIX": "app-",
    "STAGE_FOLDER_PREFIX": "stage-",
    "TRASH_FOLDER_PREFIX": "trash-",
    "SETUP_RUNNING_MUTEX_NAME": "TORQUENIX-setup-running",
    "INSTALL_STATE_FILE_NAME": "current-build.txt",
    "LAUNCHER_FOLDER_NAME": "launcher",
    "UPDATE_STORE_KEY_NAME": "Update",
    "SETUP_OUTCOME_VALUE_NAME": "SetupOutcome",
}
PRODUCT = {
    "PRODUCT_NAME": "TORQUENIX",
    "VERSION": "19.1.1",
    "VERSION_WITH_BUILD": "19.1.1+403",
    "FILE_VERSION": "19.1.1.403",
}
# C++: identifier, character type, value.
CPP_CONSTANTS = {
    "kSingleInstanceMutexName": ("char", "mutex"),
    "kWindowClassName": ("wchar_t", "FLUTTER_RUNNER_WIN32_WINDOW"),
    "kCertificateScratchFileName": ("char", "cert_temp.pfx"),
    "kVexoltChannelName": ("char", "vexolt"),
    "kGetCertificateMethod": ("char", "getCertificate"),
    "kListCertificatesMethod": ("char", "listCertificates"),
    "kSignWithCertificateMethod": ("char", "signWithCertificate"),
    "kInstanceChannelName": ("char", "torquenix/instance"),
    "kForwardedStartMethod": ("char", "forwardedStart"),
    "kTakeForwardedStartsMethod": ("char", "takeForwardedStarts"),
    "kCertificateProgId": ("char", "TORQUENIX.Certificado"),
    "kThirdPartyNoticesFileName": ("char", "THIRD-PARTY-NOTICES.txt"),
    "kUpdatePlatform": ("char", "windows-x64"),
    "kUpdatePayloadType": ("char", "application/vnd.torquenix.update+json"),
    "kUpdateChannelName": ("char", "torquenix/update"),
    "kUpdateStateMethod": ("char", "state"),
    "kUpdateCheckNowMethod": ("char", "checkNow"),
    "kInstallAndRestartMethod": ("char", "installAndRestart"),
    "kUpdateStateChangedMethod": ("char", "stateChanged"),
    "kUpdatesFolderName": ("wchar_t", "updates"),
    "kBuildFolderPrefix": ("wchar_t", "app-"),
    "kStageFolderPrefix": ("wchar_t", "stage-"),
    "kTrashFolderPrefix": ("wchar_t", "trash-"),
    "kSetupRunningMutexName": ("wchar_t", "TORQUENIX-setup-running"),
    "kInstallStateFileName": ("wchar_t", "current-build.txt"),
    "kLauncherFolderName": ("wchar_t", "launcher"),
    "kUpdateStoreKeyName": ("wchar_t", "Update"),
    "kSetupOutcomeValueName": ("wchar_t", "SetupOutcome"),
}
# The resource compiler's header: plain #defines.
VERSION_DEFINES = {
    "TORQUENIX_PRODUCT_NAME": '"TORQUENIX"',
    "TORQUENIX_VERSION_MAJOR": "19",
    "TORQUENIX_VERSION_MINOR": "1",
    "TORQUENIX_VERSION_PATCH": "1",
    "TORQUENIX_VERSION_BUILD": "403",
    "TORQUENIX_VERSION": '"19.1.1"',
    "TORQUENIX_VERSION_WITH_BUILD": '"19.1.1+403"',
    "TORQUENIX_FILE_VERSION": '"19.1.1.403"',
}


def python_values(folder):
    spec = importlib.util.spec_from_file_location("shared_names", folder / "shared_names.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return {name: value for name, value in vars(module).items() if name.isupper()}


def cpp_constants(folder):
    text = (folder / "torquenix" / "shared_names.h").read_text()
    pattern = r'^inline constexpr (char|wchar_t) (\w+)\[\] = (L?)"([^"\\]*)";$'
    found = {}
    for kind, name, prefix, value in re.findall(pattern, text, re.MULTILINE):
        # A wide array needs a wide literal and a narrow one a narrow literal, or it does not compile.
        found[name] = (kind if (kind == "wchar_t") == (prefix == "L") else "mismatched literal", value)
    return found


def version_defines(folder):
    text = (folder / "torquenix" / "version.h").read_text()
    return dict(re.findall(r"^#define (TORQUENIX_\w+) (\S.*)$", text, re.MULTILINE))


def nsis_defines(folder):
    text = (folder / "shared_names.nsh").read_text()
    return dict(re.findall(r'^!define (\w+) "([^"$]*)"$', text, re.MULTILINE))


def shell_values(folder, names):
    # What a shell script gets when it sources the file.
    script = '. "$1"; shift; for name in "$@"; do printf "%s=%s\\n" "$name" "${!name-(unset)}"; done'
    output = subprocess.run(["bash", "-c", script, "_", str(folder / "shared_names.sh"), *names],
                            capture_output=True, text=True, check=True).stdout
    return dict(line.split("=", 1) for line in output.splitlines())


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: check_shared_names.py FOLDER FEED_URL\n")
        return 2
    folder = pathlib.Path(argv[1])
    # The feed's URL is a build's choice, the same in every language but C++'s identifier; the setup
    # program does not need it.
    feed_url = argv[2]
    everything = {**PRODUCT, **NAMES, "UPDATE_FEED_URL": feed_url}
    cpp_expected = {**CPP_CONSTANTS, "kUpdateFeedUrl": ("char", feed_url)}
    # Each language's file as a whole, so that a missing, extra or differing name all show.
    languages = [
        ("Python: shared_names.py", python_values(folder), everything),
        ("C++: torquenix/shared_names.h", cpp_constants(folder), cpp_expected),
        ("C++ and the resource compiler: torquenix/version.h", version_defines(folder), VERSION_DEFINES),
        # The setup program takes the product and version from the program file, so the header must not
        # define them again.
        ("NSIS: shared_names.nsh", nsis_defines(folder), NAMES),
        ("shell: shared_names.sh", shell_values(folder, list(everything)), everything),
    ]
    failed = [language for language, found, expected in languages if found != expected]
    for language, found, expected in languages:
        print(f"FAIL {language}: {found!r}, expected {expected!r}" if language in failed else f"ok   {language}")
    print(f"{len(languages) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
