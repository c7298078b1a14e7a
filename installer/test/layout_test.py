#!/usr/bin/python3
"""Tests of the install layout under Wine: an update is a whole build or none, whatever stops it, and a
build that cannot start goes back. One case per run, each session in a fresh Wine prefix (a copy of the
setup tests' template with the running build, or the flat setup's, installed once for all cases), with
the setups the update tests use (the running build's and the newer one's).

    layout_test.py list                 the names of the cases
    layout_test.py list-flat            those of them that start from the flat layout (they need its setups)
    layout_test.py flat-setup ARGS      makes the setup of the layout before build folders (one flat
                                        folder), from that setup's own sources at the commit that last
                                        had them, for the bundle as it was then (no launcher)
    layout_test.py installed WHICH ARGS makes the prefix with the running build (running) or the flat
                                        setup's (flat) installed, which the cases' sessions copy
    layout_test.py case NAME ARGS       runs one case

What a case reads back comes from the outside: the files on disk (sha256sum against the files the
setup of each build installs, its signed staging folder, which the setup tests check against the
bundle), the setup's exit code, the support log's start lines (which build ran) and the state file's
text spelled out here.
"""

import argparse
import io
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import time
import traceback

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from installer_test import (FILE_LIST, PROGRAM, WINE_TIMEOUT_S, Failure, Wine, build_folder, check,  # noqa: E402
                            check_equal, current_build, default_folder, figure, folder_files, install, sha256sum,
                            state_text)
from shared_names import INSTALL_STATE_FILE_NAME, LAUNCHER_FOLDER_NAME, STAGE_FOLDER_PREFIX  # noqa: E402
from shared_names import TRASH_FOLDER_PREFIX  # noqa: E402
from update_test import SEQUENCE_BASE, Session, serve_newer_setup, skip  # noqa: E402

PRODUCT = "TORQUENIX"
# The setup's test-only hooks.
STOP_AFTER = "TORQUENIX_SETUP_TEST_STOP_AFTER"
HOLD = "TORQUENIX_SETUP_TEST_HOLD"
# The steps of the setup that STOP_AFTER names, in order.
STEPS = ("prepared", "staged", "committed", "switched", "registered")
EXIT_NOT_WRITTEN = 3
# How long a case waits for something the setup or the program does.
WAIT_S = 120


# --- What the cases compare with ---------------------------------------------------------------------

def build_digests(package):
    """{path in the build's folder: SHA-256} of what |package|'s setup installs there."""
    staging = package / "staging"
    files = {name.replace("\\", "/"): path for name, path in folder_files(staging).items()}
    sums = sha256sum(list(files.values()))
    return {name: sums[str(path)] for name, path in files.items()}


class Builds:
    """The two builds' files as their setups install them."""

    def __init__(self, args):
        self.digests = {args.running_build: build_digests(args.package), args.newer_build: build_digests(args.newer_package)}

    def check_whole(self, folder, build, what):
        check(build in self.digests, "%s: the build %r is none of the setups'" % (what, build))
        found = {name.replace("\\", "/"): path for name, path in folder_files(folder).items()}
        sums = sha256sum(list(found.values())) if found else {}
        check_equal({name: sums[str(path)] for name, path in found.items()}, self.digests[build],
                    "%s: the files of build %s (SHA-256)" % (what, build))


def install_folder(session):
    return session.wine.unix(default_folder(session.state))


def shortcut(session):
    return session.state["programsFolder"] + "\\" + PRODUCT + ".lnk"


def run_setup(session, setup, tail="/S /UPDATE", env=None):
    """The setup's exit code, run as the updater runs it unless told."""
    result = session.wine.probe("run", session.wine.windows(setup), tail, env=env)
    check(result["exitCode"] is not None, "%s %s did not end in time" % (setup.name, tail))
    return result["exitCode"]


def start_and_check(session, builds, what, env=None):
    """Starts the program through the Start menu shortcut (the launcher), as a user does, and checks that
    it runs one whole build: the build its start line names, every file in that build's folder as its
    setup installs it. Returns that build; the program is stopped again."""
    mark = len(session.log())
    report = session.wine.folder / ("report-%d.json" % (mark + 1))
    started = session.wine.probe("start-shortcut", shortcut(session), session.wine.windows(report), "--keep-running",
                                 env=dict(env or {}, STANDIN_REPORT=session.wine.windows(report)))
    check(started["windowShown"], "%s: the program's window did not show" % what)
    match = session.wait_for_log(r"start: TORQUENIX (\S+),", mark, "%s: the start" % what)
    build = match.group(1)
    session.wait_for_log(r"first frame shown", mark, "%s: the first frame" % what)
    builds.check_whole(build_folder(install_folder(session), build), build, what)
    session.stop()
    return build


def check_finishes(session, builds, what):
    """The same update run again completes, and the newer build runs whole."""
    check_equal(run_setup(session, session.args.newer_setup), 0, "%s: exit code of the update run again" % what)
    wait_until_idle(session)
    check_equal(start_and_check(session, builds, what + ", run again"), session.args.newer_build,
                "%s: the build that runs after the update ran again" % what)
    check(not any(p.name.startswith((STAGE_FOLDER_PREFIX, TRASH_FOLDER_PREFIX)) for p in install_folder(session).iterdir()),
          "%s: a stage or trash folder is left after the update ran again" % what)


# The prefixes that the sessions start from, each a copy of the template with one build installed by
# its setup (silently), made once for all cases (layout_test.py installed): the setup's attribute in
# the arguments.
INSTALLED = {"running": "setup", "flat": "flat_setup"}


def installed_folder(args, which):
    return args.work / ("layout-installed-" + which)


def make_installed(args, which):
    """The prefix with |which| build installed, its Wine server ended (the registry written to its
    files) before any session copies it."""
    args.setup = getattr(args, INSTALLED[which])
    wine = Wine(args, installed_folder(args, which).name)
    try:
        install(wine, "/S")
        wine.wait_until_idle()
    finally:
        wine.close()
    # The sessions share these folders' files with the template through hard links: what the setup wrote
    # must lie elsewhere, copied for each session.
    made = (pathlib.Path(os.environ["TORQUENIX_WINE_TEMPLATE"]) / ".complete").stat().st_mtime
    for folder in ("system32", "winsxs"):
        for path in (wine.prefix / "drive_c" / "windows" / folder).rglob("*"):
            check(path.is_dir() or (path.stat().st_nlink > 1 and path.stat().st_mtime <= made),
                  "%s: written by the setup, where sessions share the template's files" % path)


def fresh_session(args, name, which="running"):
    """A session in a copy of the prefix with |which| build installed: the template copied as every
    Wine test's is (wine-test.sh copy: the system folders hard-linked, all else copied, the install
    folder and the registry among it)."""
    os.environ["TORQUENIX_WINE_TEMPLATE"] = str(installed_folder(args, which) / "prefix")
    return Session(args, name)


def in_sessions(args, name, cases, body):
    """|body|(session, case) for each of |cases|, each in a fresh prefix with the running build installed."""
    for index, case in enumerate(cases):
        session = fresh_session(args, "%s_%d" % (name, index))
        try:
            body(session, case)
        finally:
            session.close()
        shutil.rmtree(session.wine.folder, ignore_errors=True)


# Wine's own processes, which its server starts with the first program in a prefix and ends on its own
# once no other is left (their command lines as /proc shows them).
WINE_OWN = tuple("c:\\windows\\system32\\" + name for name in
                 ("services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe /desktop"))


def prefix_processes(session):
    """(pid, command line) of every Linux process whose environment names |session|'s prefix: Wine's
    programs, its own processes, and a start still in Wine's loader."""
    mark = b"WINEPREFIX=" + bytes(session.wine.prefix)
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            environment = pathlib.Path("/proc", pid, "environ").read_bytes().split(b"\0")
            command = pathlib.Path("/proc", pid, "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if mark in environment and int(pid) != os.getpid():
            found.append((int(pid), command))
    return found


def programs_running(session):
    """The command lines of the programs running in |session|'s prefix other than Wine's own."""
    return [command for _, command in prefix_processes(session)
            if not command.lower().startswith(WINE_OWN) and
            not pathlib.PurePath(command.split(" ")[0]).name.startswith("wineserver")]


def cut_the_power(session):
    """Every process of the prefix ended at once. wineserver -k ends the programs its server knows; a
    program that Wine was still starting at that instant is not one of them yet, and would otherwise be
    left in Wine's loader (seen: the setup's helper, started just before the kill, never went)."""
    subprocess.run(["wineserver", "-k"], env=session.wine.env, timeout=60)
    for pid, _ in prefix_processes(session):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + WAIT_S
    while prefix_processes(session):
        check(time.monotonic() < deadline, "processes of the prefix left after the kill: %s" % prefix_processes(session))
        time.sleep(0.1)


def wait_until_idle(session):
    """Until every program in the prefix has ended (the setup's, the launcher's, an uninstaller's copy of
    itself), read from outside Wine. The server and Wine's own processes stay, so that the next program
    does not start them again (wineserver -w waits for those to end as well)."""
    deadline = time.monotonic() + WINE_TIMEOUT_S
    while programs_running(session):
        check(time.monotonic() < deadline, "programs still running in the prefix: %s" % programs_running(session))
        time.sleep(0.1)


# --- The cases -----------------------------------------------------------------------------------------

# Each sweep's points run one after another, in a fresh session each: the sweeps are cut in two cases
# that run side by side, so that neither is the one case a run is left waiting for.
SWITCH = STEPS.index("switched")
KILL_FRACTIONS = (0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95)


def stop_after_steps(args, name, steps):
    """The update stopped after each of |steps| in turn: the program then runs one whole build, the
    previous one before the switch and the new one from it on, and the same update run again completes."""
    builds = Builds(args)

    def body(session, step):
        what = "stopped after %s" % step
        code = run_setup(session, args.newer_setup, env={STOP_AFTER: step})
        check(code != 0, "%s: the setup said it installed (exit code 0)" % what)
        expected = args.running_build if STEPS.index(step) < SWITCH else args.newer_build
        check_equal(start_and_check(session, builds, what), expected, "%s: the build that runs" % what)
        check_finishes(session, builds, what)
    in_sessions(args, name, steps, body)


def case_stop_before_the_switch(args):
    """Stopped after each step before the switch: the previous build runs whole."""
    stop_after_steps(args, "stop_before", STEPS[:SWITCH])


def case_stop_from_the_switch(args):
    """Stopped after the switch and after each later step: the new build runs whole."""
    stop_after_steps(args, "stop_from", STEPS[SWITCH:])


def killed_while_writing(args, name, fractions):
    """Every Wine process killed (wineserver -k) at |fractions| of the update's run: the program then
    runs one whole build, and the same update run again completes."""
    builds = Builds(args)
    # The update's whole run, measured once, spreads the instants.
    session = fresh_session(args, name + "_measure")
    try:
        started = time.monotonic()
        check_equal(run_setup(session, args.newer_setup), 0, "exit code of the measured update")
        duration = time.monotonic() - started
    finally:
        session.close()
    shutil.rmtree(session.wine.folder, ignore_errors=True)
    figure("the update's run under Wine (s)", "%.2f" % duration)
    seen = []

    def body(session, fraction):
        what = "killed at %d%% of the update" % (fraction * 100)
        setup = subprocess.Popen(["wine", str(args.probe), "run", session.wine.windows(session.wine.folder / "killed.json"),
                                  session.wine.windows(args.newer_setup), "/S /UPDATE"], env=session.wine.env,
                                 stdin=subprocess.DEVNULL, stdout=session.wine.log, stderr=session.wine.log)
        # When to cut the power: not a result, the instant the case is about.
        time.sleep(duration * fraction)
        cut_the_power(session)
        setup.wait(timeout=60)
        seen.append(start_and_check(session, builds, what))
        check_finishes(session, builds, what)
    in_sessions(args, name, fractions, body)
    figure("builds that ran after each kill (at %s of the run)" % ", ".join("%d%%" % (f * 100) for f in fractions),
           " ".join(seen))


def case_killed_while_writing_early(args):
    """Killed in the update's first half."""
    killed_while_writing(args, "kill_early", KILL_FRACTIONS[:4])


def case_killed_while_writing_late(args):
    """Killed in the update's second half."""
    killed_while_writing(args, "kill_late", KILL_FRACTIONS[4:])


def hold_stage(session):
    """Runs the update with the stage held before its check; returns (the setup, the hold folder)."""
    hold = session.wine.folder / "hold"
    hold.mkdir()
    env = dict(session.wine.env, **{HOLD: session.wine.windows(hold)})
    setup = subprocess.Popen(["wine", str(session.args.probe), "run", session.wine.windows(session.wine.folder / "held-setup.json"),
                              session.wine.windows(session.args.newer_setup), "/S /UPDATE"], env=env,
                             stdin=subprocess.DEVNULL, stdout=session.wine.log, stderr=session.wine.log)
    deadline = time.monotonic() + WAIT_S
    while not (hold / "held").exists():
        check(time.monotonic() < deadline and setup.poll() is None, "the setup never held its stage")
        time.sleep(0.1)
    return setup, hold


def case_corrupt_stage(args):
    """A staged file truncated, or one byte of it changed, after it was written and before the check:
    the build is never made current, the setup exits with 3, the previous build runs whole, and the
    same update run again completes."""
    builds = Builds(args)

    def truncate(path):
        data = path.read_bytes()
        path.write_bytes(data[:len(data) // 2])

    def change(path):
        data = bytearray(path.read_bytes())
        data[len(data) // 2] ^= 0x01
        path.write_bytes(bytes(data))

    def body(session, damage):
        what = "a staged file %s" % damage.__name__
        setup, hold = hold_stage(session)
        stage = install_folder(session) / (STAGE_FOLDER_PREFIX + args.newer_build)
        damage(stage / "vexolt_plugin.dll")
        (hold / "go").touch()
        setup.wait(timeout=WAIT_S)
        result = json.loads((session.wine.folder / "held-setup.json").read_text())
        check_equal(result["exitCode"], EXIT_NOT_WRITTEN, "%s: the setup's exit code" % what)
        check_equal(current_build(install_folder(session)), args.running_build, "%s: the current build" % what)
        check(not build_folder(install_folder(session), args.newer_build).exists(), "%s: the damaged build has a folder" % what)
        check(not stage.exists(), "%s: the damaged stage is still there" % what)
        check_equal(start_and_check(session, builds, what), args.running_build, "%s: the build that runs" % what)
        check_finishes(session, builds, what)
    in_sessions(args, "corrupt", (truncate, change), body)


def case_locked_file(args):
    """A DLL of the running build held open without write or delete sharing for the whole update: the
    update installs the newer build beside it (exit code 0, and the newer build runs whole); the held
    build's folder stays whole while held, and goes at a start after the lock is released."""
    builds = Builds(args)
    session = fresh_session(args, "locked")
    try:
        folder = install_folder(session)
        held = build_folder(folder, args.running_build) / "vexolt_plugin.dll"
        release = session.wine.folder / "release"
        holder = subprocess.Popen(["wine", str(args.probe), "hold", session.wine.windows(session.wine.folder / "hold.json"),
                                   session.wine.windows(held), session.wine.windows(release)], env=session.wine.env,
                                  stdin=subprocess.DEVNULL, stdout=session.wine.log, stderr=session.wine.log)
        deadline = time.monotonic() + WAIT_S
        while not (session.wine.folder / "hold.json").exists():
            check(time.monotonic() < deadline and holder.poll() is None, "the file was never held")
            time.sleep(0.1)
        check(json.loads((session.wine.folder / "hold.json").read_text())["held"], "the DLL could not be held")
        check_equal(run_setup(session, args.newer_setup), 0, "exit code of the update with a DLL held")
        # The first start passes probation; the next one takes the previous build away, but not while held.
        check_equal(start_and_check(session, builds, "with a DLL held"), args.newer_build, "the build that runs")
        check_equal(start_and_check(session, builds, "with a DLL held, again"), args.newer_build, "the build that runs")
        old = build_folder(folder, args.running_build)
        if old.exists():
            builds.check_whole(old, args.running_build, "the held build's folder while held")
        release.touch()
        holder.wait(timeout=WAIT_S)
        check_equal(start_and_check(session, builds, "after the lock was released"), args.newer_build, "the build that runs")
        wait_until_idle(session)
        left = sorted(p.name for p in folder.iterdir())
        check_equal(left, sorted([PROGRAM, INSTALL_STATE_FILE_NAME, "desinstalar.exe", build_folder(pathlib.Path(""), args.newer_build).name]),
                    "the install folder once the lock was released")
    finally:
        session.close()
    shutil.rmtree(session.wine.folder, ignore_errors=True)


def case_starts_during_update(args):
    """Starts through the shortcut while the update runs: with the new build written but not yet checked,
    the previous build runs whole, and a copy left running while the update switches is not touched; at
    instants spread over a whole run, each start that runs runs one whole build, and the setup's exit
    code says what it did (0, or 2 when a start beat it to its check for a running copy)."""
    builds = Builds(args)
    session = fresh_session(args, "starts_held")
    try:
        folder = install_folder(session)
        setup, hold = hold_stage(session)
        check_equal(start_and_check(session, builds, "a start with the stage written"), args.running_build,
                    "the build that runs with the stage written")
        started = session.wine.probe("start-shortcut", shortcut(session), "--keep-running")
        check(started["windowShown"], "the program's window did not show")
        (hold / "go").touch()
        setup.wait(timeout=WAIT_S)
        check_equal(json.loads((session.wine.folder / "held-setup.json").read_text())["exitCode"], 0,
                    "exit code of the update with a copy running")
        builds.check_whole(build_folder(folder, args.running_build), args.running_build,
                           "the running build's folder after the switch")
        session.stop()
        check_equal(start_and_check(session, builds, "the start after the update"), args.newer_build,
                    "the build that runs after the update")
    finally:
        session.close()

    session = fresh_session(args, "starts_spread")
    try:
        setup = subprocess.Popen(["wine", str(args.probe), "run", session.wine.windows(session.wine.folder / "setup.json"),
                                  session.wine.windows(args.newer_setup), "/S /UPDATE"], env=session.wine.env,
                                 stdin=subprocess.DEVNULL, stdout=session.wine.log, stderr=session.wine.log)
        seen = []
        while setup.poll() is None or not seen:
            seen.append(start_and_check(session, builds, "start %d during the update" % (len(seen) + 1)))
        setup.wait(timeout=WAIT_S)
        figure("builds that ran during the update", " ".join(seen))
        code = json.loads((session.wine.folder / "setup.json").read_text())["exitCode"]
        check(code in (0, 2), "exit code of the update with starts during it: %r" % code)
        expected = args.newer_build if code == 0 else args.running_build
        check_equal(start_and_check(session, builds, "the start after the update"), expected,
                    "the build that runs after an update that exited with %d" % code)
        check_finishes(session, builds, "starts during the update")
    finally:
        session.close()


def case_probation(args):
    """The newer build crashing before its first frame (STANDIN_CRASH_AT_START) is rolled back after two
    failed starts: the running build runs again, the support log says so in one line, the feed's offer
    of the newer build is refused and a higher one is taken. Without the variable the newer build passes
    probation and the running build's folder goes."""
    builds = Builds(args)
    crash = {"STANDIN_CRASH_AT_START": args.newer_build}
    session = fresh_session(args, "probation_crash")
    try:
        folder = install_folder(session)
        check_equal(run_setup(session, args.newer_setup), 0, "exit code of the update")
        check_equal((folder / INSTALL_STATE_FILE_NAME).read_text(), state_text(args.newer_build, args.running_build),
                    "the state file after the update")
        for attempt in (1, 2):
            mark = len(session.log())
            result = session.wine.probe("run", session.wine.windows(folder / PROGRAM), "", env=crash)
            wait_until_idle(session)
            session.wait_for_log(r"start: TORQUENIX %s," % re.escape(args.newer_build), mark, "crashing start %d" % attempt)
            session.wait_for_log(r"crash", mark, "the crash of start %d" % attempt)
            check("first frame shown" not in session.log()[mark:], "start %d showed a first frame" % attempt)
            check_equal((folder / INSTALL_STATE_FILE_NAME).read_text(),
                        state_text(args.newer_build, args.running_build, failed_starts=attempt),
                        "the state file after crashing start %d (launcher exit code %r)" % (attempt, result["exitCode"]))
        mark = len(session.log())
        check_equal(start_and_check(session, builds, "the start after two crashes", env=crash), args.running_build,
                    "the build that runs after two crashed starts")
        wait_until_idle(session)
        lines = re.findall(r"rolled back: .*", session.log()[mark:])
        check_equal(lines, ["rolled back: build %s did not show its first frame in 2 starts in a row; build %s runs again"
                            % (args.newer_build, args.running_build)], "the support log's rollback lines")
        check_equal((folder / INSTALL_STATE_FILE_NAME).read_text(),
                    state_text(args.running_build, passed=True, rolled_back=[args.newer_build]),
                    "the state file after the rollback")
        check(not build_folder(folder, args.newer_build).exists(), "the rolled-back build's folder is still there")

        # The feed offers the rolled-back build: refused; then a higher one: taken.
        serve_newer_setup(session, sequence=1)
        report, mark = session.start(folder_windows(session) + "\\" + PROGRAM)
        session.wait_for_log(r"update feed accepted: sequence %d, build %s: rolled back on this computer"
                             % (SEQUENCE_BASE + 1, re.escape(args.newer_build)), mark, "the rolled-back build refused")
        session.wait_for_state(report, {"idle"}, "the idle state after the refusal")
        session.stop()
        check_equal(len(re.findall(r"rolled back: build", session.log()[mark:])), 0, "rollback lines at a later start")
        higher = ".".join(args.newer_build.split(".")[:3] + [str(int(args.newer_build.split(".")[3]) + 7)])
        setup_bytes = b"MZ the setup of a higher build"
        session.serve_setup(setup_bytes, higher, 2)
        report, mark = session.start(folder_windows(session) + "\\" + PROGRAM)
        session.wait_for_log(r"update feed accepted: sequence %d, build %s: offered"
                             % (SEQUENCE_BASE + 2, re.escape(higher)), mark, "the higher build offered")
        session.wait_for_state(report, {"ready"}, "the higher build downloaded")
        session.stop()
    finally:
        session.close()

    session = fresh_session(args, "probation_pass")
    try:
        folder = install_folder(session)
        disk_figure("one build", folder)
        check_equal(run_setup(session, args.newer_setup), 0, "exit code of the update")
        disk_figure("two builds kept", folder)
        check_equal(start_and_check(session, builds, "the newer build's first start"), args.newer_build, "the build that runs")
        # The previous build goes at this start's end or at the next one's, whichever comes after the frame.
        check((folder / INSTALL_STATE_FILE_NAME).read_text() in
              (state_text(args.newer_build, args.running_build, passed=True), state_text(args.newer_build, passed=True)),
              "the state file after the first frame: %r" % (folder / INSTALL_STATE_FILE_NAME).read_text())
        check_equal(start_and_check(session, builds, "the next start"), args.newer_build, "the build that runs")
        wait_until_idle(session)
        check(not build_folder(folder, args.running_build).exists(), "the previous build's folder is still there")
        check_equal((folder / INSTALL_STATE_FILE_NAME).read_text(), state_text(args.newer_build, passed=True),
                    "the state file once probation passed")
    finally:
        session.close()


def disk_figure(what, folder):
    files = [p for p in folder.rglob("*") if p.is_file()]
    used = subprocess.run(["du", "-sk", str(folder)], check=True, capture_output=True, text=True).stdout.split()[0]
    figure("disk used by an installed copy with %s (bytes of its files; du KiB)" % what,
           "%d; %s" % (sum(p.stat().st_size for p in files), used))


def log_time(line):
    """Seconds of a support log line's UTC time (2027-01-04T06:06:01.877Z)."""
    stamp = line.split(" ", 1)[0]
    return time.mktime(time.strptime(stamp[:19], "%Y-%m-%dT%H:%M:%S")) + float(stamp[19:-1] or 0)


def case_restart_figures(args):
    """Not a check of speed, a figure: the time from the program's hand-over to the setup at
    installAndRestart (the log line that it started the setup, as it exits) to the newer build's first
    frame, with the setups of the flat layout and with these, three runs of each, interleaved. Every run
    must end with the newer build running."""
    times = {"flat folder": [], "build folders": []}
    # Each layout: the prefix its running build is installed in, and the newer build's setup.
    pairs = {"flat folder": ("flat", args.flat_newer_setup), "build folders": ("running", args.newer_setup)}
    newer = args.newer_setup
    for run in range(3):
        for label, (installed, second) in pairs.items():
            args.newer_setup = second
            session = fresh_session(args, "restart_%d_%s" % (run, label.replace(" ", "_")), installed)
            try:
                serve_newer_setup(session)
                report, mark = session.start(folder_windows(session) + "\\" + PROGRAM, install_now=True)
                handed = session.wait_for_log(r"(\S+) \d+ update setup of %s started with /S /UPDATE /RESTART\n"
                                              % re.escape(args.newer_build), mark, "the hand-over to the setup")
                shown = session.wait_for_log(r"start: TORQUENIX %s,.*?\n(\S+) \d+ first frame shown"
                                             % re.escape(args.newer_build), mark, "the newer build's first frame", flags=re.S)
                times[label].append(log_time(shown.group(1) + " ") - log_time(handed.group(1) + " "))
                session.stop()
            finally:
                session.close()
            shutil.rmtree(session.wine.folder, ignore_errors=True)
    args.newer_setup = newer
    medians = {label: sorted(values)[1] for label, values in times.items()}
    for label, values in times.items():
        figure("installAndRestart, hand-over to the newer build's first frame, %s (s, median of %s)"
               % (label, " ".join("%.2f" % v for v in values)), "%.2f" % medians[label])
    figure("installAndRestart, build folders / flat folder (ratio of medians)",
           "%.2f" % (medians["build folders"] / medians["flat folder"]))


def case_uninstall_two_builds(args):
    """The uninstaller after an update, with two builds kept, a stage and a trash folder left by stopped
    runs and a file of the user's: every build folder, the launcher, the state file and the leftovers
    go; the user's file stays, with the folder."""
    session = fresh_session(args, "uninstall_two")
    try:
        folder = install_folder(session)
        check_equal(run_setup(session, args.newer_setup), 0, "exit code of the update")
        for leftover in (STAGE_FOLDER_PREFIX + "19.1.1.999", TRASH_FOLDER_PREFIX + "1-2-app-19.1.1.400"):
            (folder / leftover / "data").mkdir(parents=True)
            (folder / leftover / "data" / "app.so").write_bytes(b"MZ left half done")
        (folder / "minhas notas.txt").write_text("do usuário")
        check(build_folder(folder, args.running_build).exists() and build_folder(folder, args.newer_build).exists(),
              "not two builds kept after the update")
        uninstaller = session.wine.state()["uninstallValues"]["UninstallString"]["value"][1:-1]
        check_equal(session.wine.run(uninstaller, "/S"), 0, "exit code of the uninstaller")
        wait_until_idle(session)
        check_equal(sorted(str(p.relative_to(folder)) for p in folder.rglob("*")), ["minhas notas.txt"],
                    "what is left in the install folder")
    finally:
        session.close()
    shutil.rmtree(session.wine.folder, ignore_errors=True)


def folder_windows(session):
    return default_folder(session.state)


def flat_install(session):
    """Today's flat copy of the running build, installed by the setup of that layout (the session's
    prefix), with a file of the user's."""
    folder = install_folder(session)
    check((folder / FILE_LIST).exists() and (folder / PROGRAM).exists() and current_build(folder) is None,
          "the flat setup did not install a flat copy")
    (folder / "minhas notas.txt").write_text("do usuário")
    return folder


def flat_builds(args):
    """The builds' files, the running one as the flat setup installs it (the way back after a
    migration is that copy, copied whole)."""
    builds = Builds(args)
    builds.digests[args.running_build] = build_digests(args.flat_package)
    return builds


def check_migrated(session, builds, folder):
    """The flat copy migrated: the launcher at the top, the newer build current, the flat build copied
    whole into a build folder as the way back, the flat files gone, the user's file there."""
    args = session.args
    check_equal(sorted(p.name for p in folder.iterdir()),
                sorted([PROGRAM, INSTALL_STATE_FILE_NAME, "desinstalar.exe", "minhas notas.txt",
                        build_folder(pathlib.Path(""), args.newer_build).name,
                        build_folder(pathlib.Path(""), args.running_build).name]), "the install folder after the migration")
    check_equal((folder / "minhas notas.txt").read_text(), "do usuário", "the user's file")
    check_equal(sha256sum([folder / PROGRAM])[str(folder / PROGRAM)],
                builds.digests[args.newer_build][LAUNCHER_FOLDER_NAME + "/" + PROGRAM], "the launcher at the top")
    check_equal((folder / INSTALL_STATE_FILE_NAME).read_text(), state_text(args.newer_build, args.running_build),
                "the state file after the migration")
    builds.check_whole(build_folder(folder, args.running_build), args.running_build, "the flat build kept as the way back")
    builds.check_whole(build_folder(folder, args.newer_build), args.newer_build, "the newer build")


def case_migration_by_updater(args):
    """Today's flat copy takes the first update to the new layout by itself, through the updater: the
    newer build runs whole through the launcher, the user's file stays, the flat files go."""
    builds = flat_builds(args)
    session = fresh_session(args, "migration_updater", "flat")
    try:
        folder = flat_install(session)
        serve_newer_setup(session)
        report, mark = session.start(folder_windows(session) + "\\" + PROGRAM)
        session.wait_for_state(report, {"ready"}, "the update ready")
        session.close_with_yes()
        session.wait_for_log(r"update setup of %s started with /S /UPDATE\n" % re.escape(args.newer_build), mark,
                             "the setup's start")
        wait_until_idle(session)
        check_migrated(session, builds, folder)
        check_equal(start_and_check(session, builds, "after the migration"), args.newer_build, "the build that runs")
        check_equal(start_and_check(session, builds, "after the migration, again"), args.newer_build, "the build that runs")
        wait_until_idle(session)
        check(not build_folder(folder, args.running_build).exists(), "the way back is still there after probation")
    finally:
        session.close()


def case_migration_by_hand(args):
    """A setup run by hand over today's flat copy (silently) takes it to the new layout the same way;
    the newer build crashing at start then goes back to the flat build, copied whole."""
    builds = flat_builds(args)
    session = fresh_session(args, "migration_hand", "flat")
    try:
        folder = flat_install(session)
        check_equal(run_setup(session, args.newer_setup, "/S"), 0, "exit code of the setup run by hand")
        wait_until_idle(session)
        check_migrated(session, builds, folder)
        crash = {"STANDIN_CRASH_AT_START": args.newer_build}
        for attempt in (1, 2):
            session.wine.probe("run", session.wine.windows(folder / PROGRAM), "", env=crash)
            wait_until_idle(session)
        check_equal(start_and_check(session, builds, "after two crashed starts", env=crash), args.running_build,
                    "the build that runs after two crashed starts")
    finally:
        session.close()


CASES = {
    "stop_before_the_switch": case_stop_before_the_switch,
    "stop_from_the_switch": case_stop_from_the_switch,
    "killed_while_writing_early": case_killed_while_writing_early,
    "killed_while_writing_late": case_killed_while_writing_late,
    "corrupt_stage": case_corrupt_stage,
    "locked_file": case_locked_file,
    "starts_during_update": case_starts_during_update,
    "probation": case_probation,
    "migration_by_updater": case_migration_by_updater,
    "migration_by_hand": case_migration_by_hand,
    "restart_figures": case_restart_figures,
    "uninstall_two_builds": case_uninstall_two_builds,
}
# The cases that start from the flat layout, and so need its setups.
FLAT_CASES = ("migration_by_updater", "migration_by_hand", "restart_figures")


def make_flat_setup(args):
    """The setups of the layout before build folders, built by their own builder from its sources at
    |args.flat_commit|, for the bundle without the launcher (which that layout did not have), and for
    the newer build's."""
    work = args.work / "flat-source"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    archive = subprocess.run(["git", "-C", str(args.source), "archive", args.flat_commit, "installer", "release/pe_file.py"],
                             check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        tar.extractall(work)
    # The two are built side by side: each from its own bundle into its own package, signed with the
    # certificate the build made already.
    builders = []
    for name, program, package in (("flat-bundle", None, args.flat_package),
                                   ("flat-newer-bundle", args.newer_program, args.flat_newer_package)):
        bundle = args.work / name
        shutil.rmtree(bundle, ignore_errors=True)
        shutil.copytree(args.bundle, bundle,
                        ignore=lambda folder, names: [LAUNCHER_FOLDER_NAME] if pathlib.Path(folder) == args.bundle else [])
        if program:
            shutil.copy(program, bundle / PROGRAM)
        builders.append(subprocess.Popen([sys.executable, str(work / "installer" / "build_setup.py"), "--bundle", str(bundle),
                                          "--package", str(package), "--signing", str(args.signing),
                                          "--names", str(args.names)]))
    codes = [builder.wait() for builder in builders]
    check_equal(codes, [0, 0], "exit codes of the flat setups' builder")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["list", "list-flat", "flat-setup", "installed", "case", "skip"])
    parser.add_argument("name", nargs="?")
    for name in ("--work", "--package", "--newer-package", "--flat-package", "--flat-newer-package", "--bundle", "--probe",
                 "--key", "--publish", "--failing-setup", "--signing", "--names", "--source", "--newer-program"):
        parser.add_argument(name, type=pathlib.Path)
    parser.add_argument("--flat-commit")
    parser.add_argument("--running-build")
    parser.add_argument("--newer-build")
    args = parser.parse_args()
    if args.command == "list":
        print(";".join(CASES))
        return 0
    if args.command == "list-flat":
        print(";".join(FLAT_CASES))
        return 0
    if args.command == "skip":
        return skip(args.name)
    args.work = args.work.resolve()
    if args.command == "flat-setup":
        make_flat_setup(args)
        return 0
    packages = {"setup": args.package, "newer_setup": args.newer_package, "flat_setup": args.flat_package,
                "flat_newer_setup": args.flat_newer_package}
    # The installed prefixes are made beside the fixtures that make the other setups: each needs only its own.
    if args.command == "installed":
        wanted = [INSTALLED[args.name]]
    elif args.name in FLAT_CASES:
        wanted = list(packages)
    else:
        wanted = ["setup", "newer_setup"]
    try:
        for attribute in wanted:
            setups = sorted(packages[attribute].glob("*-setup.exe"))
            check_equal(len(setups), 1, "setup programs in %s" % packages[attribute])
            setattr(args, attribute, setups[0].resolve())
        if args.command == "installed":
            make_installed(args, args.name)
        else:
            CASES[args.name](args)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
