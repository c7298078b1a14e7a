#!/usr/bin/python3
"""Tests of the setup program under Wine, one case per run, each in a fresh Wine prefix.

    installer_test.py list                 the names of the cases
    installer_test.py case NAME ARGS       runs one case

The setup is run as a user or a deployment tool runs it (silently, /D=, the uninstall entry's command
line); what it did is read back from the outside: the files on disk, compared with the bundle; the
registry and the shortcuts through installer_probe.exe (Win32 and IShellLinkW inside the prefix); the
signatures with osslsigncode against the CA of the signing certificate. The names it shares with the
program and the setup come from the build's shared_names.py (PYTHONPATH, as ctest sets it).
"""

import argparse
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

# Written by the build from cmake/SharedNames.cmake.
from shared_names import CERTIFICATE_PROG_ID as CERTIFICATE_PROGID
from shared_names import CERTIFICATE_SCRATCH_FILE_NAME as SCRATCH
from shared_names import THIRD_PARTY_NOTICES_FILE_NAME as NOTICES
from shared_names import BUILD_FOLDER_PREFIX, INSTALL_STATE_FILE_NAME, LAUNCHER_FOLDER_NAME, STAGE_FOLDER_PREFIX

PROGRAM = "TORQUENIX.exe"
PRODUCT = "TORQUENIX"
# The installed file list of copies from before build folders.
FILE_LIST = "installed-files.txt"
# The build the setup under test installs.
BUILD = "19.1.1.403"
# "Open with" for certificate bundles: the extensions that list the setup's ProgID.
CERTIFICATE_EXTENSIONS = (".pfx", ".p12")
CLASSES = "Software\\Classes"
# What the program keeps for the user.
SETTINGS_KEY = "Software\\" + PRODUCT
IDCANCEL = 2
# Every started Wine program gets this long before the case fails.
WINE_TIMEOUT_S = 180
# Makes the Wine template (real folders for Wine's per-user ones, so that no case writes outside its
# prefix) and copies it.
WINE_TEST = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "wine-test.sh"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual == expected:
        return
    if isinstance(actual, dict) and isinstance(expected, dict):
        lines = ["  %s: expected %r, got %r" % (key, expected.get(key, "(none)"), actual.get(key, "(none)"))
                 for key in sorted(set(actual) | set(expected)) if actual.get(key) != expected.get(key)]
        raise Failure("%s differ:\n%s" % (what, "\n".join(lines)))
    raise Failure("%s:\n  expected %r\n  got      %r" % (what, expected, actual))


def figure(name, value):
    print("figure: %s: %s" % (name, value), flush=True)


# --- The Wine prefixes ------------------------------------------------------------------------------

def wine_environment(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d")
    return env


def copy_prefix(prefix):
    """A copy of the Wine template of this session (TORQUENIX_WINE_TEMPLATE, set by wine-test.sh), made
    by the script that makes the template and copies it for every other Wine test."""
    subprocess.run([str(WINE_TEST), "copy", os.environ["TORQUENIX_WINE_TEMPLATE"], str(prefix)],
                   stdin=subprocess.DEVNULL, timeout=WINE_TIMEOUT_S, check=True)


def probe_started(command, printed):
    """Whether installer_probe |command| reached its first statement: its first line says so."""
    return ("installer_probe %s: started" % command) in printed


def probe_ending(command, code, printed, timeout=WINE_TIMEOUT_S):
    """How a run of installer_probe |command| that left no file ended, from its exit code and its lines
    (it says when it starts, why it could not write, and its exit code as it returns)."""
    if not probe_started(command, printed):
        how = "Wine never started it (no line from its start)"
    elif code is None:
        how = "it started and had not returned (hung, or crashed into Wine's debugger: see its output)"
    elif ("installer_probe %s: ended with " % command) not in printed:
        how = "it started and was ended before it returned (a crash, or Wine ending it)"
    else:
        how = "it returned, saying why on its output"
    ending = "it did not end within %d s" % timeout if code is None else "wine's exit code %d" % code
    return "%s; %s" % (how, ending)


class Wine:
    """One case's prefix, with the probe to look inside it."""

    def __init__(self, args, name):
        self.args = args
        self.folder = args.work / name
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.prefix = self.folder / "prefix"
        copy_prefix(self.prefix)
        self.env = wine_environment(self.prefix)
        # Wine's errors into the log (the error class only: a few lines a case), for a failure's cause.
        self.env["WINEDEBUG"] = "-all,err+all"
        self.log = open(self.folder / "wine.log", "a")
        self.outputs = 0
        # The probe runs in a thread of a case now and then, beside another program.
        self.lock = threading.Lock()

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=60)
        self.log.close()

    def wine(self, *command, cwd=None, env=None, timeout=WINE_TIMEOUT_S):
        code, printed = self.start(*command, cwd=cwd, env=env, timeout=timeout)
        check(code is not None, "wine %s did not end within %d s; its output:\n%s"
              % (subprocess.list2cmdline(map(str, command)), timeout, printed[-3000:] or "(none)"))
        return code

    def start(self, *command, cwd=None, env=None, timeout=WINE_TIMEOUT_S):
        """(exit code, what Wine and the program printed) of the Windows program |command|; the exit
        code is None when it did not end within |timeout| seconds (it is then killed). The output goes into
        a file of its own (the services that a prefix's first program starts inherit its output, and a
        pipe would stay open after the program ends), then into the session's log after a line saying
        what ran and how it ended."""
        environment = dict(self.env, **(env or {}))
        with tempfile.TemporaryFile(dir=self.folder) as output:
            try:
                code = subprocess.run(["wine", *map(str, command)], env=environment, cwd=cwd, stdin=subprocess.DEVNULL,
                                      stdout=output, stderr=subprocess.STDOUT, timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                code = None
            output.seek(0)
            printed = output.read().decode("utf-8", errors="replace")
        ending = "did not end within %d s" % timeout if code is None else "exit code %d" % code
        with self.lock:
            self.log.write("--- wine %s: %s\n%s" % (subprocess.list2cmdline(map(str, command)), ending, printed))
            self.log.flush()
        return code, printed

    def wait_until_idle(self):
        """Until every program in the prefix has ended (an uninstaller's copy of itself included)."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=WINE_TIMEOUT_S, check=True)

    def probe(self, *arguments, cwd=None, env=None, timeout=WINE_TIMEOUT_S):
        """|timeout|: more than the probe's own bound for a probe that waits longer than a start."""
        with self.lock:
            self.outputs += 1
            out = self.folder / ("probe-%d.json" % self.outputs)
        command = (self.args.probe, arguments[0], self.windows(out), *arguments[1:])
        code, printed = self.start(*command, cwd=cwd, env=env, timeout=timeout)
        if not out.exists() and not probe_started(arguments[0], printed):
            # Wine ended the start, or hung in it, before the probe's first statement: the probe did
            # nothing (no file read, no program started or asked), so starting it again repeats no
            # result. Under heavy load Wine's start of a program hangs now and then, and has ended one
            # before its first statement (vexolt-cli, exit code 66); twice in a row is a fault.
            with self.lock:
                self.log.write("--- installer_probe %s never started: started once more\n" % arguments[0])
            code, printed = self.start(*command, cwd=cwd, env=env, timeout=timeout)
        check(out.exists(), "installer_probe %s wrote nothing: %s; its output:\n%s"
              % (arguments[0], probe_ending(arguments[0], code, printed, timeout), printed[-3000:] or "(none)"))
        return json.loads(out.read_text())

    def run(self, program, tail=""):
        """The exit code of the Windows command line '"PROGRAM" TAIL', passed exactly so (Wine would
        quote an argument holding blanks, and NSIS reads /D= only unquoted)."""
        result = self.probe("run", program, tail)
        check(result["exitCode"] is not None, "%s %s did not end in time" % (program, tail))
        return result["exitCode"]

    def state(self, program=None):
        return self.probe("state", *([program] if program else []))

    def unix(self, windows_path):
        drive, rest = windows_path[0].lower(), windows_path[2:].replace("\\", "/").lstrip("/")
        if drive == "z":
            return pathlib.Path("/") / rest
        return pathlib.Path(os.path.realpath(self.prefix / "dosdevices" / (drive + ":"))) / rest

    @staticmethod
    def windows(unix_path):
        return "Z:" + str(pathlib.Path(unix_path).resolve()).replace("/", "\\")


# --- What the tests compare with --------------------------------------------------------------------

def bundle_files(bundle):
    return {str(p.relative_to(bundle)): p for p in sorted(bundle.rglob("*")) if p.is_file()}


def folder_files(folder):
    return {str(p.relative_to(folder)): p for p in sorted(folder.rglob("*")) if p.is_file()}


def is_pe(path):
    data = path.read_bytes()[:4096]
    if data[:2] != b"MZ" or len(data) < 64:
        return False
    offset = int.from_bytes(data[60:64], "little")
    return data[offset:offset + 4] == b"PE\0\0"


def without_signature(path, scratch):
    """|path|'s bytes with its Authenticode signature taken out by osslsigncode; None when it has none."""
    out = scratch / (path.name + ".unsigned")
    out.unlink(missing_ok=True)
    result = subprocess.run(["osslsigncode", "remove-signature", "-in", str(path), "-out", str(out)],
                            capture_output=True, text=True)
    if result.returncode != 0 or not out.exists():
        return None
    return out.read_bytes()


def signature_check(path, ca):
    """osslsigncode's verdict on |path| against |ca|: (verified, SHA-256 digest)."""
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)],
                            capture_output=True, text=True)
    return result.returncode == 0, "Message digest algorithm  : SHA256" in result.stdout


def make_certificate(folder, subject):
    """A PKCS#12 bundle made with the openssl CLI, its password file, and its end of validity in seconds
    since 1970 as openssl states it."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "400", "-utf8", "-subj", "/C=BR/O=Exemplo/CN=" + subject, "-keyout", str(folder / "key.pem"),
                    "-out", str(folder / "certificate.pem")], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(folder / "key.pem"), "-in",
                    str(folder / "certificate.pem"), "-passout", "pass:correta", "-out", str(folder / "certificate.pfx")],
                   check=True, capture_output=True)
    (folder / "password.txt").write_text("correta\n")
    end = subprocess.run(["openssl", "x509", "-in", str(folder / "certificate.pem"), "-noout", "-enddate"],
                         check=True, capture_output=True, text=True).stdout.strip().split("=", 1)[1]
    expiry = subprocess.run(["date", "-u", "-d", end, "+%s"], check=True, capture_output=True, text=True).stdout.strip()
    return folder / "certificate.pfx", folder / "password.txt", expiry


# --- Steps shared by the cases ----------------------------------------------------------------------

def install(wine, tail="/S"):
    started = time.monotonic()
    code = wine.run(wine.windows(wine.args.setup), tail)
    elapsed = time.monotonic() - started
    check_equal(code, 0, "exit code of the setup with %s" % tail)
    return elapsed


def default_folder(state):
    return state["localAppData"] + "\\Programs\\" + PRODUCT


def uninstaller_of(values):
    """The uninstaller's Windows path, from the entry's UninstallString (a quoted path)."""
    command = values["UninstallString"]["value"]
    check(command.startswith('"') and command.endswith('"'), "UninstallString is no quoted path: %r" % command)
    return command[1:-1]


def build_folder(folder, build=BUILD):
    """The folder of |build| in the install folder |folder| (a path of either kind)."""
    return folder / (BUILD_FOLDER_PREFIX + build) if isinstance(folder, pathlib.Path) else \
        folder + "\\" + BUILD_FOLDER_PREFIX + build


def check_same_as_bundle_file(wine, installed, source, relative):
    """|installed| is the bundle's |source|, byte for byte once a PE file's signature is taken out (the
    bundle's PE files are built so that signing adds nothing else: no padding, the checksum already
    right), and a PE file carries one."""
    data = installed.read_bytes()
    if is_pe(source):
        check(data != source.read_bytes(), "%s was installed unsigned" % relative)
        unsigned = without_signature(installed, wine.folder)
        check(unsigned is not None, "%s has no signature to take out" % relative)
        check(unsigned == source.read_bytes(), "%s without its signature differs from the bundle's" % relative)
    else:
        check(data == source.read_bytes(), "%s differs from the bundle's" % relative)


def check_files_are_the_bundles(wine, folder, extra_allowed=()):
    """Every bundle file is in |folder| as check_same_as_bundle_file says; returns the others."""
    installed = folder_files(folder)
    bundle = bundle_files(wine.args.bundle)
    missing = sorted(set(bundle) - set(installed))
    check(not missing, "bundle files not installed: %s" % missing)
    for relative, source in bundle.items():
        check_same_as_bundle_file(wine, installed[relative], source, relative)
    return set(installed) - set(bundle) - set(extra_allowed)


def current_build(folder):
    """The build the state file of the install folder |folder| names current; None without one."""
    path = folder / INSTALL_STATE_FILE_NAME
    if not path.exists():
        return None
    lines = [line.split(" ", 1) for line in path.read_text().splitlines()]
    return next((value for key, value in lines if key == "current"), None)


def state_text(current, previous=None, failed_starts=0, passed=False, rolled_back=()):
    """The state file's text as the layout writes it, spelled out here."""
    lines = ["current " + current] + (["previous " + previous] if previous else [])
    lines += ["failed-starts %d" % failed_starts, "passed " + ("yes" if passed else "no")]
    lines += ["rolled-back " + build for build in rolled_back]
    return "".join(line + "\n" for line in lines)


def check_layout(wine, folder, build=BUILD, others=()):
    """|folder| holds the launcher at its top (the bundle's copy, signed), the state file naming |build|
    current, that build's folder with exactly the bundle's files, the uninstaller, and |others|."""
    top = {p.name for p in folder.iterdir()}
    expected = {PROGRAM, INSTALL_STATE_FILE_NAME, "desinstalar.exe", build_folder(pathlib.Path(""), build).name}
    check_equal(top, expected | set(others), "the install folder's top")
    check_same_as_bundle_file(wine, folder / PROGRAM, wine.args.bundle / LAUNCHER_FOLDER_NAME / PROGRAM, "the launcher")
    check_equal(check_files_are_the_bundles(wine, build_folder(folder, build)), set(), "files in the build's folder besides the bundle's")


def check_installation(wine, state, folder_windows):
    """The files, uninstall entry and shortcuts of a copy installed in |folder_windows|."""
    folder = wine.unix(folder_windows)
    values = state["uninstallValues"]
    check(values is not None, "no uninstall key")
    uninstaller = uninstaller_of(values)
    check_equal(uninstaller.rsplit("\\", 1)[0], folder_windows, "the uninstaller's folder")
    check_equal(uninstaller.rsplit("\\", 1)[1], "desinstalar.exe", "the uninstaller's name")
    check_layout(wine, folder)
    check_equal((folder / INSTALL_STATE_FILE_NAME).read_text(), state_text(BUILD), "the state file")

    program = folder_windows + "\\" + PROGRAM
    block = wine.state(build_folder(folder_windows) + "\\" + PROGRAM)["versionBlock"]
    check(block is not None, "the installed program has no version block")
    size_kb = math.ceil(sum(p.stat().st_size for p in folder_files(folder).values()) / 1024)
    expected = {
        "DisplayName": ("REG_SZ", PRODUCT),
        "DisplayVersion": ("REG_SZ", block["fileVersion"]),
        "Publisher": ("REG_SZ", block["companyName"]),
        "DisplayIcon": ("REG_SZ", program),
        "InstallLocation": ("REG_SZ", folder_windows),
        "UninstallString": ("REG_SZ", '"%s"' % uninstaller),
        "QuietUninstallString": ("REG_SZ", '"%s" /S' % uninstaller),
        "EstimatedSize": ("REG_DWORD", size_kb),
        "NoModify": ("REG_DWORD", 1),
        "NoRepair": ("REG_DWORD", 1),
    }
    check_equal({name: (v["type"], v.get("value")) for name, v in values.items()}, expected, "the uninstall key's values")
    check_equal(block["fileVersion"], "19.1.1.403", "the program's version")
    check_equal(state["productEntries"], [PRODUCT], "uninstall entries named %s" % PRODUCT)

    shortcut = {"target": program, "arguments": "", "workingDirectory": folder_windows, "iconLocation": program,
                "iconIndex": 0}
    check_equal(state["shortcuts"], {"programs": shortcut, "desktop": shortcut}, "the Start menu and desktop shortcuts")


def snapshot(wine, folder_windows):
    """Everything a setup or uninstaller could change: the folder's files, the uninstall entries and
    the shortcuts, as the bytes of their files and as read back."""
    folder = wine.unix(folder_windows)
    state = wine.state()
    links = {}
    for name in ("programsFolder", "desktopFolder"):
        link = wine.unix(state[name] + "\\" + PRODUCT + ".lnk")
        links[name] = link.read_bytes() if link.exists() else None
    return {"files": {name: path.read_bytes() for name, path in folder_files(folder).items()}, "state": state,
            "links": links}


# --- The cases --------------------------------------------------------------------------------------

def case_default_install(wine):
    elapsed = install(wine)
    figure("silent install (s)", "%.1f" % elapsed)
    state = wine.state()
    check_installation(wine, state, default_folder(state))


def case_folder_with_blank(wine):
    folder = "C:\\Pasta com espaço\\" + PRODUCT
    install(wine, "/S /D=" + folder)
    state = wine.state()
    check_installation(wine, state, folder)
    check(not wine.unix(default_folder(state)).exists(), "the default folder was made too")


def case_start_from_shortcut(wine):
    """Started from its Start menu shortcut by a launcher in whose working directory no scratch file can
    be written, the program shows its window and the application's certificate request succeeds (in the
    install folder, the shortcut's working directory), leaving no scratch file. The same start without
    the shortcut, in the launcher's working directory, fails: so the shortcut is what makes it work."""
    install(wine)
    state = wine.state()
    folder = wine.unix(default_folder(state))
    subject = "Maria da Conceição Exemplo"
    bundle, password, expiry = make_certificate(wine.folder / "certificate", subject)
    launcher = wine.folder / "launcher"
    # A folder where the scratch file would go makes writing it fail.
    (launcher / SCRATCH).mkdir(parents=True)
    env = {"STANDIN_CERTIFICATE": wine.windows(bundle), "STANDIN_PASSWORD_FILE": wine.windows(password)}

    def start(file, report_name):
        report = wine.folder / report_name
        started = wine.probe("start-shortcut", file, wine.windows(report), cwd=launcher,
                             env=dict(env, STANDIN_REPORT=wine.windows(report)))
        check(started["started"], "%s did not start" % file)
        check(started["windowShown"], "the program's window did not show, started from %s" % file)
        check(started["report"] is not None, "the application wrote no report, started from %s" % file)
        return started["report"]["certificate"]

    unhelped = start(default_folder(state) + "\\" + PROGRAM, "report-direct.json")
    check_equal((unhelped.get("error") or {}).get("code"), "CERTIFICATE_ERROR",
                "the request's error without the shortcut (scratch file not writable)")

    certificate = start(state["programsFolder"] + "\\" + PRODUCT + ".lnk", "report-shortcut.json")
    result = certificate.get("result")
    check(isinstance(result, dict), "the certificate request failed: %r" % certificate)
    check_equal(result.get("subject"), subject, "the certificate's subject")
    check_equal(result.get("expirationTime"), expiry, "the certificate's expiry")
    check(not (folder / SCRATCH).exists(), "%s left in the install folder" % SCRATCH)


def case_upgrade(wine):
    """A second run over an installed copy whose build folder no longer holds just the build (a file
    added, a folder added), beside another build's folder that is neither current nor previous and a
    stage a killed run left: the build is written again whole, the others go, the user's file at the
    top and the shortcuts stay."""
    install(wine)
    state = wine.state()
    folder_windows = default_folder(state)
    folder = wine.unix(folder_windows)
    build = build_folder(folder)
    (build / "obsoleto.dll").write_bytes(b"MZ from an older version")
    (build / "data" / "antigo").mkdir()
    (build / "data" / "antigo" / "velho.dat").write_bytes(b"older data")
    other = build_folder(folder, "19.1.1.400")
    other.mkdir()
    (other / PROGRAM).write_bytes(b"MZ an older build")
    stage = folder / (STAGE_FOLDER_PREFIX + BUILD)
    (stage / "data").mkdir(parents=True)
    (stage / "data" / "app.so").write_bytes(b"MZ half writ")
    (folder / "minhas notas.txt").write_text("do usuário")
    shortcuts = state["shortcuts"]

    install(wine)
    state = wine.state()
    check(not (build / "obsoleto.dll").exists(), "the file the build does not ship is still there")
    check(not (build / "data" / "antigo").exists(), "the folder the build does not ship is still there")
    check(not other.exists(), "the build folder neither current nor previous is still there")
    check(not stage.exists(), "the stage a killed run left is still there")
    check((folder / "minhas notas.txt").exists(), "the user's file is gone")
    (folder / "minhas notas.txt").unlink()
    check_installation(wine, state, folder_windows)
    check_equal(state["shortcuts"], shortcuts, "the shortcuts after the upgrade")


def case_program_running(wine):
    """Setup and uninstaller refuse while the program runs, silently, and change nothing."""
    install(wine)
    state = wine.state()
    folder_windows = default_folder(state)
    uninstaller = uninstaller_of(state["uninstallValues"])
    started = wine.probe("start-shortcut", state["programsFolder"] + "\\" + PRODUCT + ".lnk", "--keep-running")
    check(started["windowShown"], "the program's window did not show")
    before = snapshot(wine, folder_windows)

    check(wine.run(wine.windows(wine.args.setup), "/S") != 0, "the setup succeeded while the program ran")
    check(snapshot(wine, folder_windows) == before, "the setup changed something while the program ran")
    # In place (_?=), so that its own exit code comes back rather than its copy's start.
    check(wine.run(uninstaller, "/S _?=" + folder_windows) != 0, "the uninstaller succeeded while the program ran")
    check(snapshot(wine, folder_windows) == before, "the uninstaller changed something while the program ran")

    # Interactively each asks the user to close the program; Cancel ends it, again changing nothing.
    for program, tail in ((wine.windows(wine.args.setup), ""), (uninstaller, "_?=" + folder_windows)):
        result = wine.probe("run", program, tail, str(IDCANCEL))
        check(result["box"] is not None, "%s showed no message box while the program ran" % program)
        check_equal(result["box"]["texts"], ["Feche o TORQUENIX para continuar."], "the message of %s" % program)
        check(result["exitCode"] not in (None, 0), "%s answered Cancel ended with %r" % (program, result["exitCode"]))
        check(snapshot(wine, folder_windows) == before, "%s changed something after Cancel" % program)


def uninstall_case(user_file):
    def case(wine):
        install(wine)
        state = wine.state()
        folder_windows = default_folder(state)
        folder = wine.unix(folder_windows)
        (folder / SCRATCH).write_bytes(b"a copy of a user's certificate bundle")
        if user_file:
            (folder / "minhas notas.txt").write_text("do usuário")
        # What the program keeps under %LOCALAPPDATA%\TORQUENIX: a downloaded update goes with the
        # program, the support log stays for support staff.
        data = folder.parent.parent / PRODUCT
        (data / "updates").mkdir(parents=True, exist_ok=True)
        (data / "updates" / "410.part").write_bytes(b"part of a setup")
        (data / "updates" / "TORQUENIX-409-setup.exe").write_bytes(b"MZ a downloaded setup")
        (data / "logs").mkdir(parents=True, exist_ok=True)
        (data / "logs" / "TORQUENIX.log").write_text("a support log line\n")
        quiet = state["uninstallValues"]["QuietUninstallString"]["value"]
        program, tail = quiet[1:].split('" ', 1)
        started = time.monotonic()
        check_equal(wine.run(program, tail), 0, "exit code of the uninstaller")
        # The uninstaller runs from a copy of itself, which removes the folder; wait for it.
        wine.wait_until_idle()
        figure("silent uninstall (s, with Wine's shutdown)", "%.1f" % (time.monotonic() - started))
        state = wine.state()
        check_equal(state["uninstallValues"], None, "the uninstall key")
        check_equal(state["productEntries"], [], "uninstall entries named %s" % PRODUCT)
        check_equal(state["shortcuts"], {"programs": None, "desktop": None}, "the shortcuts")
        check(not (data / "updates").exists(), "the downloaded updates are still there")
        check((data / "logs" / "TORQUENIX.log").exists(), "the support log is gone")
        if user_file:
            check_equal(sorted(folder_files(folder)), ["minhas notas.txt"], "what is left in the folder")
            check_equal([p.name for p in folder.iterdir()], ["minhas notas.txt"], "what is left in the folder")
        else:
            check(not folder.exists(), "the install folder is still there")
    return case


def classes_keys(wine):
    """The keys of HKCU\\Software\\Classes that "Open with" touches, by their names below Classes."""
    names = [ext for ext in CERTIFICATE_EXTENSIONS] + [ext + "\\OpenWithProgids" for ext in CERTIFICATE_EXTENSIONS]
    names += [CERTIFICATE_PROGID, CERTIFICATE_PROGID + "\\DefaultIcon", CERTIFICATE_PROGID + "\\shell\\open\\command"]
    keys = wine.probe("keys", *[CLASSES + "\\" + name for name in names] + [SETTINGS_KEY])
    found = {name: keys[CLASSES + "\\" + name] for name in names}
    found["settings"] = keys[SETTINGS_KEY]
    return found


def wait_for_report(path, condition, what):
    """The stand-in application's report once |condition| holds for it; it rewrites the report as it
    learns more."""
    deadline = time.monotonic() + WINE_TIMEOUT_S
    while time.monotonic() < deadline:
        if path.exists():
            try:
                report = json.loads(path.read_text())
            except ValueError:
                report = None
            if report is not None and condition(report):
                return report
        time.sleep(0.2)
    raise Failure("the application's report never showed %s" % what)


def case_open_with(wine):
    """The setup lists the program in "Open with" for .pfx and .p12 without touching the extensions'
    own handler or another program's entry; the registered command, run while the program runs, hands
    the bundle to it; the uninstaller takes out our entries and the program's settings, and nothing
    else of the extensions."""
    for extension in CERTIFICATE_EXTENSIONS:
        wine.wine("reg", "add", "HKCU\\%s\\%s" % (CLASSES, extension), "/ve", "/d", "pfxfile", "/f")
    wine.wine("reg", "add", "HKCU\\%s\\.pfx\\OpenWithProgids" % CLASSES, "/v", "Outro.Programa", "/d", "", "/f")
    wine.wine("reg", "add", "HKCU\\%s\\Window" % SETTINGS_KEY, "/v", "Maximized", "/t", "REG_DWORD", "/d", "1", "/f")
    install(wine)
    state = wine.state()
    folder_windows = default_folder(state)
    program = folder_windows + "\\" + PROGRAM

    keys = classes_keys(wine)
    ours = {"type": "REG_NONE", "size": 0}
    extension_default = {"": {"type": "REG_SZ", "value": "pfxfile"}}
    expected = {
        ".pfx": extension_default,
        ".p12": extension_default,
        ".pfx\\OpenWithProgids": {"Outro.Programa": {"type": "REG_SZ", "value": ""}, CERTIFICATE_PROGID: ours},
        ".p12\\OpenWithProgids": {CERTIFICATE_PROGID: ours},
        CERTIFICATE_PROGID: {"": {"type": "REG_SZ", "value": "Certificado digital"}},
        CERTIFICATE_PROGID + "\\DefaultIcon": {"": {"type": "REG_SZ", "value": program + ",0"}},
        CERTIFICATE_PROGID + "\\shell\\open\\command": {"": {"type": "REG_SZ", "value": '"%s" "%%1"' % program}},
        "settings": {},
    }
    check_equal(keys, expected, "the Classes keys after the setup")

    # The program runs; the registered command line with %1 replaced, as the shell runs it, hands the
    # bundle (in a folder with a blank and a non-ASCII letter) and its working directory to it.
    subject = "Maria da Conceição Exemplo"
    bundle, password, expiry = make_certificate(wine.folder / "certificate", subject)
    opened = wine.folder / "Meus certificados ação" / "meu certificado.pfx"
    opened.parent.mkdir()
    shutil.copy(bundle, opened)
    report = wine.folder / "report.json"
    started = wine.probe("start-shortcut", state["programsFolder"] + "\\" + PRODUCT + ".lnk", wine.windows(report),
                         "--keep-running",
                         env={"STANDIN_REPORT": wine.windows(report), "STANDIN_PASSWORD_FILE": wine.windows(password)})
    check(started["windowShown"], "the program's window did not show")
    command = expected[CERTIFICATE_PROGID + "\\shell\\open\\command"][""]["value"].replace("%1", wine.windows(opened))
    second, tail = command[1:].split('" ', 1)
    launcher = wine.folder / "launcher"
    launcher.mkdir()
    result = wine.probe("run", second, tail, cwd=launcher)
    check_equal(result["exitCode"], 1, "exit code of the second start")
    seen = wait_for_report(report, lambda r: r.get("forwarded"), "the forwarded start")
    check_equal(seen["forwarded"], [{"arguments": [wine.windows(opened)], "workingDirectory": wine.windows(launcher)}],
                "the forwarded starts")
    seen = wait_for_report(report, lambda r: (r.get("certificate") or {}).get("result"), "the certificate")
    check_equal(seen["certificate"]["result"].get("subject"), subject, "the forwarded certificate's subject")
    check_equal(seen["certificate"]["result"].get("expirationTime"), expiry, "the forwarded certificate's expiry")
    check(wine.probe("stop")["stopped"], "the program could not be stopped")

    uninstaller = uninstaller_of(state["uninstallValues"])
    check_equal(wine.run(uninstaller, "/S"), 0, "exit code of the uninstaller")
    wine.wait_until_idle()
    keys = classes_keys(wine)
    check_equal(keys, {
        ".pfx": extension_default,
        ".p12": extension_default,
        ".pfx\\OpenWithProgids": {"Outro.Programa": {"type": "REG_SZ", "value": ""}},
        ".p12\\OpenWithProgids": {},
        CERTIFICATE_PROGID: None,
        CERTIFICATE_PROGID + "\\DefaultIcon": None,
        CERTIFICATE_PROGID + "\\shell\\open\\command": None,
        "settings": None,
    }, "the Classes keys after the uninstaller")


def case_signatures(wine):
    """Every PE file installed (the uninstaller too) and the setup verify against the signing CA with a
    SHA-256 digest; a copy changed after signing does not."""
    install(wine)
    state = wine.state()
    folder = wine.unix(default_folder(state))
    signed = [p for p in folder_files(folder).values() if is_pe(p)] + [wine.args.setup]
    expected_pe = {name for name, path in bundle_files(wine.args.bundle).items() if is_pe(path)}
    check(expected_pe <= {str(p.relative_to(build_folder(folder))) for p in signed[:-1] if build_folder(folder) in p.parents},
          "PE files of the bundle not installed")
    # The launcher at the top and the uninstaller besides the build's own.
    check(len(signed) >= len(expected_pe) + 3, "no launcher or no uninstaller among the installed PE files")
    for path in signed:
        verified, sha256 = signature_check(path, wine.args.ca)
        check(verified, "%s does not verify" % path.name)
        check(sha256, "%s is not signed with SHA-256" % path.name)
    for path in (folder / PROGRAM, wine.args.setup):
        changed = wine.folder / ("changed-" + path.name)
        data = bytearray(path.read_bytes())
        data[len(data) // 3] ^= 0x01
        changed.write_bytes(bytes(data))
        check(not signature_check(changed, wine.args.ca)[0], "%s verifies after a change" % path.name)


def sha256sum(paths):
    """{path: SHA-256} as the sha256sum tool computes them."""
    out = subprocess.run(["sha256sum", "--", *map(str, paths)], capture_output=True, text=True, check=True).stdout
    return {line[66:]: line[:64] for line in out.splitlines()}


def case_notices_and_bill_of_materials(wine):
    """The setup installs the third-party notices with the program and the uninstaller removes them;
    the bill of materials beside the setup lists exactly the files the setup installed, each with the
    SHA-256 that sha256sum gives for it as installed, and the setup's own."""
    install(wine)
    state = wine.state()
    folder = wine.unix(default_folder(state))
    notices = build_folder(folder) / NOTICES
    check(notices.is_file(), "%s was not installed" % NOTICES)
    check(notices.read_bytes() == (wine.args.bundle / NOTICES).read_bytes(), "%s differs from the bundle's" % NOTICES)
    check("Apache License" in notices.read_text(encoding="utf-8"), "%s lacks OpenSSL's licence" % NOTICES)

    bill = wine.args.setup.with_name(wine.args.setup.name[:-len(".exe")] + ".spdx.json")
    check(bill.is_file(), "no bill of materials beside the setup: %s" % bill.name)
    document = json.loads(bill.read_text(encoding="utf-8"))
    listed = {f["fileName"][2:]: {c["algorithm"]: c["checksumValue"] for c in f["checksums"]}["SHA256"]
              for f in document["files"]}
    # The state file is the install's state, written there, not a file the setup ships.
    installed = {name.replace("\\", "/"): path for name, path in folder_files(folder).items()
                 if name != INSTALL_STATE_FILE_NAME}
    check_equal(sorted(listed), sorted(installed), "the files the bill lists and those installed")
    sums = sha256sum(list(installed.values()) + [wine.args.setup])
    for name, path in installed.items():
        check(listed.get(name) == sums[str(path)], "%s: the bill's SHA-256 is not sha256sum's of the installed file" % name)
    setup_entry = next(p for p in document["packages"] if p.get("packageFileName") == wine.args.setup.name)
    check_equal(setup_entry["checksums"][0]["checksumValue"], sums[str(wine.args.setup)], "the setup's SHA-256")

    uninstaller = uninstaller_of(state["uninstallValues"])
    check_equal(wine.run(uninstaller, "/S"), 0, "exit code of the uninstaller")
    wine.wait_until_idle()
    check(not notices.exists(), "the uninstaller left %s" % NOTICES)
    check(not folder.exists(), "the install folder is still there")


CASES = {
    "default_install": case_default_install,
    "folder_with_blank": case_folder_with_blank,
    "start_from_shortcut": case_start_from_shortcut,
    "upgrade": case_upgrade,
    "program_running": case_program_running,
    "uninstall_keeps_user_file": uninstall_case(user_file=True),
    "uninstall_removes_folder": uninstall_case(user_file=False),
    "signatures": case_signatures,
    "open_with": case_open_with,
    "notices_and_bill_of_materials": case_notices_and_bill_of_materials,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["list", "case"])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--work", type=pathlib.Path, help="folder for the prefixes")
    parser.add_argument("--package", type=pathlib.Path, help="folder of the setup")
    parser.add_argument("--bundle", type=pathlib.Path)
    parser.add_argument("--probe", type=pathlib.Path, help="installer_probe.exe")
    parser.add_argument("--ca", type=pathlib.Path, help="the CA the signatures verify against")
    args = parser.parse_args()
    if args.command == "list":
        print(";".join(CASES))
        return 0
    args.work = args.work.resolve()

    setups = sorted(args.package.glob("*-setup.exe"))
    check_equal(len(setups), 1, "setup programs in %s" % args.package)
    args.setup = setups[0].resolve()
    figure("setup size (bytes)", args.setup.stat().st_size)
    wine = Wine(args, args.name)
    try:
        CASES[args.name](wine)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        wine.close()
    shutil.rmtree(wine.folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
