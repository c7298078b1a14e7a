#!/usr/bin/python3
"""Tests of the updater under Wine, one case per run, each in a fresh Wine prefix (the setup tests' template).

    update_test.py list                 the names of the cases
    update_test.py newer-setup ARGS     makes the setup of a newer build (the bundle with TORQUENIX.exe
                                        built with a higher build number), once per build
    update_test.py short-wait-setup ARGS
                                        makes into --short-wait-package the same setup with a 10 s wait
                                        for the program to go (SHORT_WAIT_STEPS) instead of the release's
                                        minute, for the one case that serves it (its own fixture, so that
                                        the other cases do not wait for it to be built)
    update_test.py case NAME ARGS       runs one case
    update_test.py skip NAME            says why NAME cannot run in this build and exits 77 (skipped)

Every case talks to its own web server on 127.0.0.1 (update_server.py: bounded in time and requests,
logging each request), which the administrator's policy value FeedUrl points the program to. Feeds are
signed with the build's throwaway update key: the good ones by the publishing tool, the hostile ones
by hand here, with python3-cryptography. The stand-in application asks for a check as it starts
(STANDIN_UPDATE_CHECK=now), so no case waits for the schedule. What the program did is read from the
outside: the server's request log, the files under %LOCALAPPDATA%\\TORQUENIX\\updates, the support
log, the application's report, the installed program's version block and the close question's texts.
"""

import argparse
import base64
import fcntl
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import traceback
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from cryptography.hazmat.primitives import serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ed25519  # noqa: E402

from installer_test import Failure, Wine, build_folder, check, check_equal, current_build, default_folder, figure, install  # noqa: E402
from shared_names import UPDATE_FEED_URL, UPDATE_PAYLOAD_TYPE, UPDATE_PLATFORM  # noqa: E402
from update_server import Route, Server  # noqa: E402

PRODUCT = "TORQUENIX"
PROGRAM = "TORQUENIX.exe"
POLICY_KEY = "HKLM\\Software\\Policies\\TORQUENIX\\Update"
IDYES = 6
# How long a case waits for the program to get somewhere.
WAIT_S = 120
FEED = "/feed.json"
SETUP = "/setup.exe"
CLOSE_QUESTION = "Tem certeza que deseja sair do sistema?"
# Feeds are numbered by their issue time, and a build refuses every sequence below its commit's time: the
# cases number their feeds in steps above this moment, which lies after the commit of any build tested.
SEQUENCE_BASE = int(time.time())
STORE_KEY = "HKCU\\Software\\TORQUENIX\\Update"


# --- Feeds --------------------------------------------------------------------------------------------

def rfc3339(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def key_id(public_key):
    raw = public_key.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    return hashlib.sha256(raw).hexdigest()[:16]


def pae(payload_type, payload):
    """DSSE's pre-authentication encoding, written out here from its definition."""
    kind = payload_type.encode()
    return b"DSSEv1 %d %s %d %s" % (len(kind), kind, len(payload), payload)


class Feeds:
    def __init__(self, key_file):
        self.key = serialization.load_pem_private_key(pathlib.Path(key_file).read_bytes(), password=None)

    @staticmethod
    def manifest(setup_url, setup_bytes, build, sequence, **changes):
        now = int(time.time())
        manifest = {
            "product": PRODUCT,
            "platform": UPDATE_PLATFORM,
            "sequence": SEQUENCE_BASE + sequence,
            "issued": rfc3339(now - 60),
            "expires": rfc3339(now + 30 * 86400),
            "version": ".".join(build.split(".")[:3]),
            "build": build,
            "critical": False,
            "setup": {"url": setup_url, "size": len(setup_bytes), "sha256": hashlib.sha256(setup_bytes).hexdigest()},
        }
        manifest.update(changes)
        return manifest

    def envelope(self, manifest, key=None, signed_payload=None, tamper_signature=False, extra=None):
        """The feed's bytes. |signed_payload|: what the signature covers instead of the payload."""
        key = key or self.key
        payload = manifest if isinstance(manifest, bytes) else json.dumps(manifest).encode()
        signature = key.sign(pae(UPDATE_PAYLOAD_TYPE, signed_payload if signed_payload is not None else payload))
        if tamper_signature:
            signature = bytes([signature[0] ^ 0x01]) + signature[1:]
        envelope = {"payloadType": UPDATE_PAYLOAD_TYPE, "payload": base64.b64encode(payload).decode(),
                    "signatures": [{"keyid": key_id(key.public_key()), "sig": base64.b64encode(signature).decode()}]}
        if extra:
            envelope.update(extra)
        return json.dumps(envelope).encode()


def published_feed(args, folder, setup_file, setup_url, sequence):
    """A feed written by the publishing tool for |setup_file|, whose version it reads from the setup."""
    out = folder / ("feed-%d.json" % sequence)
    import shared_names
    subprocess.run([sys.executable, str(args.publish), "--setup", str(setup_file), "--url", setup_url,
                    "--sequence", str(SEQUENCE_BASE + sequence), "--key", str(args.key), "--output", str(out),
                    "--names", shared_names.__file__], check=True, capture_output=True)
    return out.read_bytes()


# --- The program in a prefix --------------------------------------------------------------------------

class Session:
    """One case: its prefix, its server, the program it starts."""

    # In the log after a mark: the first start's line, then its first frame before another start's line.
    FIRST_START_SHOWN = (r"\A(?:(?![^\n]*start: )[^\n]*\n)*[^\n]*start: TORQUENIX [^\n]*\n"
                         r"(?:(?![^\n]*start: )[^\n]*\n)*?[^\n]*first frame shown")

    def __init__(self, args, name):
        self.args = args
        self.wine = Wine(args, name)
        for variable in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"):
            self.wine.env.pop(variable, None)
        self.server = Server()
        self.feeds = Feeds(args.key)
        self.state = self.wine.state()
        self.data = self.wine.unix(self.state["localAppData"] + "\\" + PRODUCT)
        self.starts = 0
        self.set_policy(FeedUrl=("REG_SZ", self.server.url(FEED)))

    def close(self):
        self.server.close()
        self.wine.close()

    # Policy and files.
    def set_policy(self, **values):
        self.wine.wine("reg", "delete", POLICY_KEY, "/f")
        for name, (kind, data) in values.items():
            code, printed = self.wine.start("reg", "add", POLICY_KEY, "/v", name, "/t", kind, "/d", str(data), "/f")
            check(code == 0, "exit code of reg add %s: expected 0, got %r; its output:\n%s"
                  % (name, code, printed[-3000:] or "(none)"))

    def updates(self):
        folder = self.data / "updates"
        return sorted(p.name for p in folder.iterdir()) if folder.exists() else []

    def log(self):
        path = self.data / "logs" / (PRODUCT + ".log")
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    def wait_for_log(self, pattern, after, what, timeout=WAIT_S, flags=0):
        """The first match of |pattern| (a regular expression) after the first |after| characters."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            match = re.search(pattern, self.log()[after:], flags)
            if match:
                return match
            time.sleep(0.2)
        raise Failure("the support log never showed %s; it ends:\n%s" % (what, self.log()[after:][-2000:]))

    # The program.
    def start(self, program=None, check_now=True, install_now=False, env=None):
        """Starts the program (the bundle's unless told) and waits for its window and its report. Returns
        the report's path and the log's length before the start. |env|: more for the application."""
        self.starts += 1
        report = self.wine.folder / ("report-%d.json" % self.starts)
        env = dict({"STANDIN_REPORT": self.wine.windows(report)}, **(env or {}))
        if check_now:
            env.setdefault("STANDIN_UPDATE_CHECK", "now")
        if install_now:
            env["STANDIN_UPDATE_INSTALL"] = "now"
        mark = len(self.log())
        started = self.wine.probe("start-shortcut", program or self.wine.windows(self.args.bundle / PROGRAM),
                                  self.wine.windows(report), "--keep-running", cwd=self.wine.folder, env=env)
        if install_now and not started["windowShown"]:
            # Told to install at once, the program may close itself for the setup within the probe's
            # poll of its window: its support log says whether the window showed (the first frame,
            # logged when the window is shown, before another start's line).
            self.wait_for_log(self.FIRST_START_SHOWN, mark, "the program's window shown before it closed")
        else:
            check(started["windowShown"], "the program's window did not show")
        return report, mark

    def report(self, report):
        try:
            return json.loads(report.read_text())
        except (OSError, ValueError):
            return None

    def wait_for_state(self, report, states, what, timeout=WAIT_S):
        return self.wait_for_update(report, lambda update: update.get("state") in states, what, timeout)

    def wait_for_update(self, report, wanted, what, timeout=WAIT_S):
        """The application's update status once |wanted| (a predicate on it) holds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            update = (self.report(report) or {}).get("update") or {}
            if wanted(update):
                return update
            time.sleep(0.2)
        raise Failure("the application never saw %s; last: %r" % (what, (self.report(report) or {}).get("update")))

    def stop(self):
        # Once in a long run under load the probe itself ended without a word (seen once in 14 stops);
        # a second probe finds the program still there, or finds it gone.
        try:
            stopped = self.wine.probe("stop")["stopped"]
        except Failure:
            # The first probe may have ended the program before it went: then no window is left. A window
            # that is still there, answering or not (a hung program), is not stopped.
            stopped = self.wine.probe("stop")["stopped"] or not self.wine.probe("answers")["window"]
        check(stopped, "the program could not be stopped")

    def close_with_yes(self):
        result = self.wine.probe("close", str(IDYES))
        check(result["box"] is not None, "the program asked nothing at close")
        check_equal(result["exitCode"], 0, "the program's exit code after Yes")
        return result

    # The setups.
    def serve_setup(self, setup_bytes, build, sequence, route=None, path=SETUP, **changes):
        self.server.route(path, route or Route(setup_bytes))
        manifest = Feeds.manifest(self.server.url(path), setup_bytes, build, sequence, **changes)
        self.server.route(FEED, Route(self.feeds.envelope(manifest)))
        return manifest


# --- The cases ----------------------------------------------------------------------------------------

def part_name(build, setup_bytes):
    """The part file of a setup: its build and the first 16 hex digits of its SHA-256."""
    return "%s-%s.part" % (build, hashlib.sha256(setup_bytes).hexdigest()[:16])


def installed_version(session):
    """The version block of the program that the launcher starts: the current build's."""
    folder = default_folder(session.state)
    current = current_build(session.wine.unix(folder))
    if current is None:
        return None
    block = session.wine.state(build_folder(folder, current) + "\\" + PROGRAM)["versionBlock"]
    return block["fileVersion"] if block else None


def serve_newer_setup(session, sequence=1):
    """The newer build's setup, published for the server by the publishing tool."""
    setup = session.args.newer_setup
    session.server.route(SETUP, Route(setup.read_bytes()))
    if session.args.publish and session.args.publish.exists():
        feed = published_feed(session.args, session.wine.folder, setup, session.server.url(SETUP), sequence)
    else:
        feed = session.feeds.envelope(Feeds.manifest(session.server.url(SETUP), setup.read_bytes(),
                                                     session.args.newer_build, sequence))
    session.server.route(FEED, Route(feed))


def case_installed_at_close(session):
    """The running build finds the newer one, downloads it, says so in the close question, installs it
    once the window is gone, and the next start runs the newer build."""
    args = session.args
    install(session.wine, "/S")
    folder = default_folder(session.state)
    check_equal(installed_version(session), args.running_build, "the installed build before the update")
    serve_newer_setup(session)
    started = time.monotonic()
    report, mark = session.start(folder + "\\" + PROGRAM)
    update = session.wait_for_state(report, {"ready"}, "the update ready")
    figure("check and download of the setup under Wine (s)", "%.1f" % (time.monotonic() - started))
    check_equal({k: update.get(k) for k in ("version", "build", "critical")},
                {"version": args.newer_build.rsplit(".", 1)[0], "build": args.newer_build, "critical": False},
                "the ready update as the application sees it")
    check_equal(session.updates(), ["%s-%s-setup.exe" % (PRODUCT, args.newer_build)], "the updates folder")
    check_equal((session.data / "updates" / session.updates()[0]).read_bytes(), args.newer_setup.read_bytes(),
                "the downloaded setup")
    check_equal(len(session.server.requests_for(SETUP)), 1, "requests for the setup")

    closed = session.close_with_yes()
    version = args.newer_build.rsplit(".", 1)[0]
    check_equal(closed["box"]["texts"],
                [CLOSE_QUESTION + "\n" + "A versão %s foi baixada e será instalada ao sair." % version],
                "the close question with an update ready")
    session.wait_for_log(r"update setup of %s started with /S /UPDATE\n" % re.escape(args.newer_build), mark,
                         "the setup's start")
    session.wine.wait_until_idle()
    check_equal(installed_version(session), args.newer_build, "the installed build after the close")

    report, mark = session.start(folder + "\\" + PROGRAM, check_now=False)
    session.wait_for_log(r"start: TORQUENIX %s," % re.escape(args.newer_build), mark, "the newer build's start")
    session.wait_for_log(r"update setup of %s: installed" % re.escape(args.newer_build), mark,
                         "the setup's outcome")
    session.stop()


def case_install_and_restart(session):
    """installAndRestart: the program closes without asking, the setup installs the newer build and
    starts it."""
    args = session.args
    install(session.wine, "/S")
    folder = default_folder(session.state)
    serve_newer_setup(session)
    report, mark = session.start(folder + "\\" + PROGRAM, install_now=True)
    session.wait_for_log(r"update setup of %s started with /S /UPDATE /RESTART\n" % re.escape(args.newer_build),
                         mark, "the setup's start with /RESTART")
    session.wait_for_log(r"start: TORQUENIX %s,.*?first frame shown" % re.escape(args.newer_build), mark,
                         "the newer build started again and showing its window", flags=re.S)
    check_equal(installed_version(session), args.newer_build, "the installed build after installAndRestart")
    session.stop()


def refused_feed_cases(session):
    """(name, feed bytes, the check the log names): one per check a feed can fail."""
    feeds = session.feeds
    setup = b"MZ a setup that must never be asked for"
    url = session.server.url(SETUP)
    newer = session.args.newer_build

    def manifest(**changes):
        return Feeds.manifest(url, setup, newer, changes.pop("sequence", 100), **changes)

    other_key = ed25519.Ed25519PrivateKey.generate()
    now = int(time.time())
    wrong_type = manifest()
    wrong_type["sequence"] = str(SEQUENCE_BASE + 100)
    big = manifest()
    big["padding"] = "x" * (65 * 1024)
    return [
        ("bad signature", feeds.envelope(manifest(), tamper_signature=True), "signature"),
        ("unknown keyid", feeds.envelope(manifest(), key=other_key), "signature"),
        ("signature over other bytes",
         feeds.envelope(manifest(), signed_payload=json.dumps(manifest(sequence=101)).encode()), "signature"),
        ("expired", feeds.envelope(manifest(issued=rfc3339(now - 3 * 86400), expires=rfc3339(now - 86400))),
         "expired"),
        ("issued in the future", feeds.envelope(manifest(issued=rfc3339(now + 2 * 86400))), "issued in the future"),
        ("another product", feeds.envelope(manifest(product="OUTRO")), "product or platform"),
        ("another platform", feeds.envelope(manifest(platform="windows-arm64")), "product or platform"),
        ("a 65 KiB feed", feeds.envelope(big), "too large"),
        ("broken JSON", feeds.envelope(manifest())[:-2], "malformed"),
        ("a field of the wrong type", feeds.envelope(wrong_type), "malformed"),
        ("an http URL to another host", feeds.envelope(manifest(setup={"url": "http://example.com/setup.exe",
                                                                       "size": len(setup),
                                                                       "sha256": hashlib.sha256(setup).hexdigest()})),
         "setup URL"),
    ]


def check_nothing_downloaded(session, report, what):
    check_equal(session.server.requests_for(SETUP), [], "requests for the setup after %s" % what)
    check_equal(session.updates(), [], "files under updates\\ after %s" % what)
    state = ((session.report(report) or {}).get("update") or {}).get("state")
    check(state != "ready", "the state after %s is ready" % what)


def case_refused_feeds(session):
    """Every check a feed can fail, one start each: the log names the check, the setup is never asked
    for, nothing is written under updates\\, the state is not ready. Then a rollback (a lower sequence
    than one accepted before) and a feed whose build is not newer."""
    setup = b"MZ a setup that must never be asked for"
    session.server.route(SETUP, Route(setup))
    for name, feed, check_name in refused_feed_cases(session):
        session.server.route(FEED, Route(feed))
        report, mark = session.start()
        session.wait_for_log(r"update feed refused: %s" % re.escape(check_name), mark, "the refusal of %s" % name)
        session.wait_for_state(report, {"failed"}, "the failed state for %s" % name)
        session.stop()
        check_nothing_downloaded(session, report, name)

    # Accepted with sequence 50 and the running build (not newer); then sequence 49 with a newer one.
    url = session.server.url(SETUP)
    session.server.route(FEED, Route(session.feeds.envelope(Feeds.manifest(url, setup, session.args.running_build, 50))))
    report, mark = session.start()
    session.wait_for_log(r"update feed accepted: sequence %d, build %s: not newer"
                         % (SEQUENCE_BASE + 50, re.escape(session.args.running_build)),
                         mark, "the equal build not offered")
    session.wait_for_state(report, {"idle"}, "the idle state after an equal build")
    session.stop()
    check_nothing_downloaded(session, report, "an equal build")
    older = ".".join(session.args.running_build.split(".")[:3] + ["1"])
    session.server.route(FEED, Route(session.feeds.envelope(Feeds.manifest(url, setup, older, 51))))
    report, mark = session.start()
    session.wait_for_log(r"update feed accepted: sequence %d, build %s: not newer"
                         % (SEQUENCE_BASE + 51, re.escape(older)), mark,
                         "the older build not offered")
    session.stop()
    check_nothing_downloaded(session, report, "an older build")
    session.server.route(FEED, Route(session.feeds.envelope(Feeds.manifest(url, setup, session.args.newer_build, 49))))
    report, mark = session.start()
    session.wait_for_log(r"update feed refused: rollback", mark, "the rollback refused")
    session.stop()
    check_nothing_downloaded(session, report, "a rollback")
    feed_requests = session.server.requests_for(FEED)
    check(all(r["agent"] and r["agent"].startswith(PRODUCT + "/") for r in feed_requests),
          "a feed request without the program's user agent")


def case_sequence_floor(session):
    """A build holds feeds to its commit's time with no record of the feeds it took: a feed numbered 12
    (as the old examples numbered them) is a rollback. A record of another type is noted in the log and
    the floor still holds; a feed above the floor is taken."""
    setup = b"MZ a setup that must never be asked for"
    session.server.route(SETUP, Route(setup))
    url = session.server.url(SETUP)
    low = Feeds.manifest(url, setup, session.args.newer_build, 0)
    low["sequence"] = 12
    session.server.route(FEED, Route(session.feeds.envelope(low)))
    report, mark = session.start()
    session.wait_for_log(r"update feed refused: rollback \(sequence 12, lower than [1-9][0-9]{9,} ", mark,
                         "a feed below the floor with no record")
    session.stop()
    check_nothing_downloaded(session, report, "a feed below the floor")
    check_equal(session.wine.wine("reg", "add", STORE_KEY, "/v", "HighestSequence", "/t", "REG_SZ", "/d", "99999",
                                  "/f"), 0, "exit code of reg add HighestSequence")
    report, mark = session.start()
    session.wait_for_log(r"note: update store: HighestSequence ignored \(not a REG_QWORD\)", mark,
                         "the record of another type noted")
    session.wait_for_log(r"update feed refused: rollback \(sequence 12,", mark, "the floor held over a bad record")
    session.stop()
    check_nothing_downloaded(session, report, "a feed below the floor over a bad record")
    session.server.route(FEED, Route(session.feeds.envelope(Feeds.manifest(url, setup, session.args.running_build,
                                                                           0))))
    report, mark = session.start()
    session.wait_for_log(r"update feed accepted: sequence %d, " % SEQUENCE_BASE, mark, "a feed above the floor")
    session.stop()


def case_policy(session):
    """DisableUpdates: no request at all, whatever the application asks, and one line in the log, with a
    mirror that would answer; policy values of another type or too long are ignored and named in the log,
    and the check goes to the built-in feed URL instead."""
    setup = b"MZ never asked for"
    session.serve_setup(setup, session.args.newer_build, 1)
    session.set_policy(DisableUpdates=("REG_DWORD", 1), FeedUrl=("REG_SZ", session.server.url(FEED)))
    report, mark = session.start()
    session.wait_for_state(report, {"disabled"}, "the disabled state")
    session.wait_for_log(r"updates: turned off by the administrator's policy \(DisableUpdates\)", mark,
                         "updates turned off")
    # The application's check comes right after its start; give a wrongly started thread time to ask.
    time.sleep(3)
    session.stop()
    check_equal(session.server.all_requests(), [], "requests with DisableUpdates and a mirror")
    check_equal(len(re.findall("turned off by the administrator", session.log()[mark:])), 1,
                "log lines saying updates are off")

    # With updates on, a FeedUrl of another type or too long is ignored: the check goes to the built-in
    # URL (a domain reserved for examples, which no request reaches), never to the value given.
    for value, reason in ((("REG_DWORD", 5), "not a REG_SZ"),
                          (("REG_SZ", session.server.url(FEED) + "?" + "a" * 3000), "over 2048 characters")):
        session.set_policy(FeedUrl=value)
        report, mark = session.start()
        session.wait_for_log(r"policy value ignored: FeedUrl: %s" % reason, mark, "the FeedUrl %s" % reason)
        session.wait_for_log(r"update check: %s\n" % re.escape(UPDATE_FEED_URL), mark,
                             "the check of the built-in feed URL after a FeedUrl %s" % reason)
        session.stop()
        check_equal(session.server.all_requests(), [], "requests with a FeedUrl %s" % reason)

    # A DisableUpdates of another type does not turn updates off; the check goes to the mirror, and
    # the log shows its address without the query.
    session.set_policy(DisableUpdates=("REG_SZ", "1"), FeedUrl=("REG_SZ", session.server.url(FEED) + "?token=segredo"))
    report, mark = session.start()
    session.wait_for_log(r"policy value ignored: DisableUpdates: not a REG_DWORD", mark, "the DisableUpdates of another type")
    session.wait_for_log(r"update check: %s\n" % re.escape(session.server.url(FEED)), mark, "the check of the mirror")
    session.wait_for_state(report, {"ready", "downloading"}, "the update found through the mirror")
    session.stop()
    check(len(session.server.requests_for(FEED)) >= 1, "the mirror was not asked")
    check("segredo" not in session.log(), "the feed URL's query string is in the support log")


def case_hostile_downloads(session):
    """Setups that are not what the feed says: more bytes than its size (never ending), fewer, another
    hash, a redirect to plain http elsewhere, an https server whose certificate nobody trusts. Each is
    refused and none becomes a setup."""
    build = session.args.newer_build
    setup = bytes(range(256)) * 64
    # The redirect's target: plain http to 127.1, which the system resolves to this machine but the
    # program's rules do not take for it (http only to 127.0.0.1, localhost, [::1]). A server of its own
    # listens there; urllib reaching it shows that a request that followed the redirect would arrive.
    elsewhere = Server()
    elsewhere.route(SETUP, Route(setup))
    target = "http://127.1:%d%s" % (elsewhere.port, SETUP)
    urllib.request.urlopen(target + "?reachable", timeout=60).read()
    check_equal([r["path"] for r in elsewhere.all_requests()], [SETUP + "?reachable"], "requests of urllib at 127.1")
    cases = [
        ("more bytes", Route(setup, mode="endless"), r"refused: more bytes than the feed's size", False),
        ("another hash", Route(bytes([setup[0] ^ 1]) + setup[1:]), r"refused: its SHA-256 is not the feed's", False),
        ("a redirect to http elsewhere", Route(mode="redirect", status=302, location=target),
         r"cut off at 0 of %d bytes: address not allowed" % len(setup), False),
        ("fewer bytes", Route(setup[:1000]), r"cut off at 1000 of %d bytes: the server ended early" % len(setup), True),
    ]
    for sequence, (name, route, refusal, part_kept) in enumerate(cases, start=1):
        session.serve_setup(setup, build, sequence, route=route)
        report, mark = session.start()
        session.wait_for_log(r"update download of %s: %s" % (re.escape(build), refusal), mark, "the refusal of %s" % name)
        session.wait_for_state(report, {"failed"}, "the failed state after %s" % name)
        session.stop()
        check_equal(session.updates(), [part_name(build, setup)] if part_kept else [],
                    "files under updates\\ after %s" % name)
    elsewhere.close()
    check_equal(len(elsewhere.all_requests()), 1, "requests at the refused redirect's target besides urllib's")

    # https with a certificate that no one trusts: refused before a byte is taken.
    certificate = make_certificate(session.wine.folder)
    tls = Server(certificate=certificate)
    try:
        tls.route(SETUP, Route(setup))
        session.server.route(FEED, Route(session.feeds.envelope(Feeds.manifest(tls.url(SETUP), setup, build, 10))))
        session.server.route(SETUP, Route(setup))
        (session.data / "updates" / part_name(build, setup)).unlink(missing_ok=True)
        report, mark = session.start()
        session.wait_for_log(r"update download of %s: cut off at 0 of %d bytes: network error" % (re.escape(build), len(setup)),
                             mark, "the refusal of an untrusted certificate")
        session.stop()
        check_equal(tls.requests_for(SETUP), [], "requests that got past the untrusted certificate")
    finally:
        tls.close()


def make_certificate(folder):
    key = folder / "tls-key.pem"
    certificate = folder / "tls-certificate.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(certificate)], check=True, capture_output=True)
    return str(certificate), str(key)


def case_trickle(session):
    """A server that sends one byte a second: the download ends at its deadline (20 s for a small setup),
    the part stays for later, and the window answers all the while."""
    build = session.args.newer_build
    setup = b"MZ" + bytes(62)
    session.serve_setup(setup, build, 1, route=Route(setup, mode="trickle", interval=1.0))
    report, mark = session.start()
    session.wait_for_state(report, {"downloading"}, "the download begun")
    began = time.monotonic()
    slowest = 0
    while time.monotonic() - began < 10:
        # An answer at all (a window that is not hung), not its speed: the bound is a minute, far above
        # what a Wine process stalled by a loaded machine takes; the slowest answer is the figure.
        answer = session.wine.probe("answers", "60000")
        check(answer["answered"], "the window did not answer within a minute during the download")
        slowest = max(slowest, answer["ms"])
        time.sleep(1)
    figure("slowest answer of the window during a trickled download (ms)", slowest)
    session.wait_for_log(r"update download of %s: cut off at \d+ of 64 bytes: deadline passed" % re.escape(build), mark,
                         "the deadline", timeout=60)
    session.wait_for_state(report, {"failed"}, "the failed state after the deadline")
    session.stop()
    check_equal(session.updates(), [part_name(build, setup)], "files under updates\\ after the deadline")
    received = (session.data / "updates" / part_name(build, setup)).stat().st_size
    check(0 < received < 40, "the part holds %d bytes after a 20-second deadline at a byte a second" % received)


def case_resumed(session):
    """A download cut off half way resumes at the next start with a Range request from where it
    stopped, and the setup is whole."""
    build = session.args.newer_build
    setup = os.urandom(3 * 1024 * 1024)
    session.serve_setup(setup, build, 1, route=Route(setup, mode="cut", cut_after=1024 * 1024))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: cut off at 1048576 of %d bytes" % (re.escape(build), len(setup)), mark,
                         "the download cut off")
    session.stop()
    check_equal((session.data / "updates" / part_name(build, setup)).stat().st_size, 1024 * 1024, "the part's size")

    report, mark = session.start()
    session.wait_for_log(r"update download of %s: resumed at 1048576 bytes" % re.escape(build), mark, "the resume")
    session.wait_for_state(report, {"ready"}, "the update ready after the resume")
    session.stop()
    ranges = [r["range"] for r in session.server.requests_for(SETUP)]
    check_equal(ranges, [None, "bytes=1048576-"], "the setup's requests' Range headers")
    check_equal(session.updates(), ["%s-%s-setup.exe" % (PRODUCT, build)], "the updates folder")
    check_equal((session.data / "updates" / session.updates()[0]).read_bytes(), setup, "the resumed setup")


def case_close_during_download(session):
    """Closing while the setup downloads: the program ends without waiting for the download (its time
    is the figure), and the next start resumes the part."""
    build = session.args.newer_build
    setup = os.urandom(200)
    session.serve_setup(setup, build, 1, route=Route(setup, mode="trickle", interval=0.2))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: begun" % re.escape(build), mark, "the download begun")
    # Some bytes taken, as the application is told: then the part holds them at the close.
    session.wait_for_update(report, lambda update: update.get("state") == "downloading" and update.get("received"),
                            "bytes of the download received")
    closed = session.close_with_yes()
    figure("exit after Yes during a download (ms)", closed["exitMs"])
    # The probe gives the exit 150 s, far more than a loaded machine's Wine needs; that the close did not
    # wait for the download shows in the part below, which holds only some of the setup.
    check(closed["exitMs"] is not None, "the program did not exit after Yes during a download")
    check_equal(closed["box"]["texts"], [CLOSE_QUESTION], "the close question without an update ready")
    part = session.data / "updates" / part_name(build, setup)
    check(part.exists() and 0 < part.stat().st_size < len(setup), "no partial download after the close")
    kept = part.stat().st_size

    session.server.route(SETUP, Route(setup))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: resumed at %d bytes" % (re.escape(build), kept), mark, "the resume")
    session.wait_for_state(report, {"ready"}, "the update ready after the resume")
    session.stop()
    check_equal(session.server.requests_for(SETUP)[-1]["range"], "bytes=%d-" % kept, "the resumed request's Range")


def case_loop_guard(session):
    """A setup that never installs anything: started at three closes, each counted as a failed attempt
    at the next start, then that build is no longer offered."""
    build = session.args.newer_build
    failing = session.args.failing_setup.read_bytes()
    session.serve_setup(failing, build, 1)
    for attempt in range(1, 4):
        report, mark = session.start()
        if attempt > 1:
            session.wait_for_log(r"update setup of %s: still not installed at this start: failed attempt %d of 3"
                                 % (re.escape(build), attempt - 1), mark,
                                 "failed attempt %d counted" % (attempt - 1))
        session.wait_for_state(report, {"ready"}, "the update ready (attempt %d)" % attempt)
        session.close_with_yes()
        session.wait_for_log(r"update setup of %s started with /S /UPDATE\n" % re.escape(build), mark,
                             "the setup started (attempt %d)" % attempt)
        session.wine.wait_until_idle()
    report, mark = session.start()
    session.wait_for_log(r"failed attempt 3 of 3", mark, "the third failed attempt counted")
    session.wait_for_log(r"update feed accepted: sequence %d, build %s: given up"
                         % (SEQUENCE_BASE + 1, re.escape(build)), mark,
                         "the build given up")
    session.wait_for_state(report, {"idle"}, "the idle state after giving up")
    session.stop()
    check_equal(session.updates(), [], "files under updates\\ after giving up")
    check_equal(len(session.server.requests_for(SETUP)), 1, "downloads of the failing setup")


CASES = {
    "installed_at_close": case_installed_at_close,
    "install_and_restart": case_install_and_restart,
    "refused_feeds": case_refused_feeds,
    "sequence_floor": case_sequence_floor,
    "policy": case_policy,
    "hostile_downloads": case_hostile_downloads,
    "trickle": case_trickle,
    "resumed": case_resumed,
    "close_during_download": case_close_during_download,
    "loop_guard": case_loop_guard,
}


# The wait for the program to go, in quarter seconds, of the setup served in the case that sees that wait
# run out three times (a released setup waits 240, a minute). The old program's next start must find the
# setup still waiting: it reads the update store about half a second after the setup's start on an idle
# machine, so 10 s leaves room for a loaded one.
SHORT_WAIT_STEPS = 40


def make_newer_setup(args, short_wait=False):
    """The bundle with TORQUENIX.exe of the newer build, made into a setup by the setup's own builder;
    with |short_wait|, the same setup with the short wait. Each from a bundle folder of its own, so that
    the two fixtures can build side by side."""
    bundle = args.work / ("short-wait-bundle" if short_wait else "newer-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    shutil.copytree(args.bundle, bundle)
    shutil.copy(args.newer_program, bundle / PROGRAM)
    command = [sys.executable, str(args.build_setup), "--bundle", str(bundle), "--signing", str(args.signing),
               "--names", str(args.names), "--helper", str(args.helper)]
    env = None
    if short_wait:
        # Signed with the throwaway certificate even where a real one is set (the builder refuses the
        # short wait with one). The build made it; were it gone, the lock keeps the two fixtures from
        # both making it at once.
        with open(args.work / "signing-certificate.lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            subprocess.run([str(args.build_setup.parent / "signing_certificate.sh"), str(args.signing)], check=True)
        env = {name: value for name, value in os.environ.items() if not name.startswith("TORQUENIX_SIGNING_")}
        command += ["--package", str(args.short_wait_package), "--test-update-wait-steps", str(SHORT_WAIT_STEPS)]
    else:
        command += ["--package", str(args.newer_package)]
    code = subprocess.run(command, env=env).returncode
    check_equal(code, 0, "exit code of the setup's build")


def short_wait_setup(args):
    """The short-wait setup that update_short_wait_setup made, for the case that serves it."""
    short = sorted(args.short_wait_package.glob("*-setup.exe"))
    check_equal(len(short), 1, "setup programs in %s" % args.short_wait_package)
    return short[0].resolve()


SKIPPED = 77


def skip(name):
    """What a case that needs the throwaway update key says in a build without it; its exit code."""
    print("skipped: %s signs its feeds with the build's throwaway update key, and this build trusts real "
          "keys (TORQUENIX_UPDATE_PUBLIC_KEYS), so it has none" % name)
    return SKIPPED


def main(cases=CASES):
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["list", "newer-setup", "short-wait-setup", "case", "skip"])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--work", type=pathlib.Path)
    parser.add_argument("--package", type=pathlib.Path, help="folder of the running build's setup")
    parser.add_argument("--newer-package", type=pathlib.Path, help="folder of the newer build's setup")
    parser.add_argument("--short-wait-package", type=pathlib.Path,
                        help="folder of the newer build's setup that waits seconds, not a minute, for the program")
    parser.add_argument("--newer-program", type=pathlib.Path, help="TORQUENIX.exe of the newer build")
    parser.add_argument("--bundle", type=pathlib.Path)
    parser.add_argument("--probe", type=pathlib.Path)
    parser.add_argument("--key", type=pathlib.Path, help="the build's update signing key (PKCS#8 PEM)")
    parser.add_argument("--publish", type=pathlib.Path, help="installer/publish_update.py")
    parser.add_argument("--failing-setup", type=pathlib.Path)
    parser.add_argument("--build-setup", type=pathlib.Path)
    parser.add_argument("--signing", type=pathlib.Path)
    parser.add_argument("--names", type=pathlib.Path)
    parser.add_argument("--helper", type=pathlib.Path, help="the setup's helper")
    parser.add_argument("--running-build")
    parser.add_argument("--newer-build")
    args = parser.parse_args()
    if args.command == "list":
        print(";".join(cases))
        return 0
    if args.command == "skip":
        return skip(args.name)
    args.work = args.work.resolve()
    if args.command in ("newer-setup", "short-wait-setup"):
        args.work.mkdir(parents=True, exist_ok=True)
        make_newer_setup(args, short_wait=args.command == "short-wait-setup")
        return 0
    setups = sorted(args.package.glob("*-setup.exe"))
    check_equal(len(setups), 1, "setup programs in %s" % args.package)
    args.setup = setups[0].resolve()
    newer = sorted(args.newer_package.glob("*-setup.exe"))
    check_equal(len(newer), 1, "setup programs in %s" % args.newer_package)
    args.newer_setup = newer[0].resolve()
    session = Session(args, "update_" + args.name)
    try:
        cases[args.name](session)
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("server requests: %r" % session.server.all_requests())
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        session.close()
    shutil.rmtree(session.wine.folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
