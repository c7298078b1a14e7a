#!/usr/bin/python3
"""The updater's Windows edges under Wine, against hostile servers and hostile timing, one case per run
in a fresh Wine prefix, with update_test.py's sessions (its server on 127.0.0.1, its feeds, its probe):

    update_edges_test.py list              the names of the cases
    update_edges_test.py case NAME ARGS    runs one case (update_test.py's arguments)

A server that accepts and never answers, or sends a status line and then header lines for ever; a
redirect whose Location is 20,000 characters long; a build published again with another setup after a
part of the first was kept; the ready update replaced while the close question waits for its answer;
and a critical build whose setup finds the old program started again while it waits, three times.
What the program did is read from the outside, as in update_test.py: the server's request log, the
updates folder, the support log, the user's registry values and the installed program's version.
"""

import hashlib
import json
import pathlib
import re
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from installer_test import Failure, check, check_equal, default_folder, figure, install  # noqa: E402
from shared_names import SETUP_OUTCOME_VALUE_NAME, UPDATE_STORE_KEY_NAME  # noqa: E402
import update_test  # noqa: E402
from update_test import (FEED, PRODUCT, PROGRAM, SETUP, WAIT_S, Feeds, Route, installed_version,  # noqa: E402
                         part_name)

# The feed's deadline is 20 s (the updater's own), a small setup's 20 s and a bit: what the log must show
# within this, under load.
DEADLINE_WAIT_S = 120
# The setup waits for the program to go (the one served here 10 s, update_test.SHORT_WAIT_STEPS; a
# released one 60 s), then gives up: its record comes within this.
SETUP_WAIT_S = 180
STORE_KEY = "Software\\%s\\%s" % (PRODUCT, UPDATE_STORE_KEY_NAME)


def forward_a_start(session):
    """A second start of the bundle's program, which hands its arguments to the running copy and ends:
    with STANDIN_UPDATE_CHECK=now,forwarded the application then asks for a check."""
    result = session.wine.probe("run", session.wine.windows(session.args.bundle / PROGRAM), "--again")
    check(result["exitCode"] is not None, "the second start did not end")


def check_lines(session, mark, pattern):
    return re.findall(pattern, session.log()[mark:])


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() >= deadline:
            raise Failure("never saw %s" % what)
        time.sleep(0.2)


# --- The deadline over the whole request ---------------------------------------------------------------

def case_deadline(session):
    """A server that accepts and never answers, and one that sends a status line and then header lines
    for ever: the check ends at its deadline with "deadline passed" in the log, the application sees the
    failed state, and the updater's thread is free again: a later check is made at once. The same for the
    setup's download."""
    build = session.args.newer_build
    checks = {"STANDIN_UPDATE_CHECK": "now,forwarded"}
    for name, route in (("silent", Route(mode="silent")),
                        ("endless-headers", Route(mode="endless-headers", interval=0.01))):
        session.server.route(FEED, route)
        report, mark = session.start(env=checks)
        began = time.monotonic()
        session.wait_for_log(r"update check failed: deadline passed", mark, "the deadline of the %s feed" % name,
                             timeout=DEADLINE_WAIT_S)
        figure("seconds to the deadline's log line, %s feed" % name, "%.1f" % (time.monotonic() - began))
        session.wait_for_state(report, {"failed"}, "the failed state after the %s feed" % name)
        # The thread goes on: a check asked for now is made now.
        requests = len(session.server.requests_for(FEED))
        forward_a_start(session)
        wait_until(lambda: len(session.server.requests_for(FEED)) > requests, WAIT_S,
                   "a feed request after the deadline of the %s feed" % name)
        wait_until(lambda: len(check_lines(session, mark, r"update check: ")) >= 2, WAIT_S,
                   "a second check in the log after the %s feed" % name)
        session.stop()

    setup = b"MZ" + bytes(1000)
    session.serve_setup(setup, build, 1, route=Route(mode="endless-headers", interval=0.01))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: cut off at 0 of %d bytes: deadline passed" % (re.escape(build),
                                                                                                  len(setup)),
                         mark, "the deadline of the setup's download", timeout=DEADLINE_WAIT_S)
    session.wait_for_state(report, {"failed"}, "the failed state after the setup's deadline")
    session.stop()


def case_long_location(session):
    """A redirect whose Location is 20,000 characters long is refused as such, not followed cut short:
    no request goes anywhere but to the feed and the setup's own address."""
    build = session.args.newer_build
    setup = b"MZ" + bytes(500)
    location = session.server.url("/" + "a" * 20000)
    session.serve_setup(setup, build, 1, route=Route(mode="redirect", status=302, location=location))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: cut off at 0 of %d bytes: a redirect whose Location is cut short"
                         % (re.escape(build), len(setup)), mark, "the refusal of the long Location")
    session.wait_for_state(report, {"failed"}, "the failed state after the long Location")
    session.stop()
    paths = {r["path"] for r in session.server.all_requests()}
    check_equal(paths, {FEED, SETUP}, "the paths asked for")


# --- A part file belongs to one setup -------------------------------------------------------------------

def case_republished_build(session):
    """A part of the build's first setup is kept after a cut; the same build is then published with
    another setup: the old part is dropped before any request for the new one, which is asked for whole
    (no Range) and becomes the setup."""
    build = session.args.newer_build
    first = bytes(range(256)) * 4096
    second = bytes(reversed(range(256))) * 4096
    session.serve_setup(first, build, 1, route=Route(first, mode="cut", cut_after=300 * 1024))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: cut off at 307200 of %d bytes" % (re.escape(build), len(first)),
                         mark, "the first setup cut off")
    session.stop()
    check_equal(session.updates(), [part_name(build, first)], "the updates folder after the cut")

    session.server.route("/second.exe", Route(second))
    session.server.route(FEED, Route(session.feeds.envelope(
        Feeds.manifest(session.server.url("/second.exe"), second, build, 2))))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: begun, %d bytes" % (re.escape(build), len(second)), mark,
                         "the new setup begun from nothing")
    session.wait_for_state(report, {"ready"}, "the republished setup ready")
    session.stop()
    check_equal([r["range"] for r in session.server.requests_for("/second.exe")], [None],
                "the new setup's requests' Range headers")
    check_equal(session.updates(), ["%s-%s-setup.exe" % (PRODUCT, build)], "the updates folder")
    check_equal((session.data / "updates" / session.updates()[0]).read_bytes(), second, "the setup")
    check("resumed at" not in session.log()[mark:], "a resume of the other setup's part")


# --- The user's consent is for one setup ---------------------------------------------------------------

def case_consent_swap(session):
    """The close question names the ready update; while it waits for the answer, the same build is
    published with another setup and downloaded. Yes then installs nothing: neither the setup that was
    named (no longer ready) nor the one that was not."""
    build = session.args.newer_build
    failing = session.args.failing_setup.read_bytes()
    named = failing + b"\0named"
    other = failing + b"\0other"
    session.serve_setup(named, build, 1)
    report, mark = session.start(env={"STANDIN_UPDATE_CHECK": "now,forwarded"})
    session.wait_for_state(report, {"ready"}, "the named update ready")

    session.serve_setup(other, build, 2, path="/other.exe")
    gate = session.wine.folder / "question.json"
    answered = {}

    def close():
        answered.update(session.wine.probe("close", "6", session.wine.windows(gate)))
    closer = threading.Thread(target=close, daemon=True)
    closer.start()
    def question():
        try:
            return json.loads(gate.read_text())
        except (OSError, ValueError):
            return None
    wait_until(lambda: question() is not None, WAIT_S, "the close question")
    question = question()
    version = build.rsplit(".", 1)[0]
    check(any(version in text for text in question["texts"]), "the question did not name %s: %r" % (version, question))

    # While the question waits: the application asks for a check, which takes the other setup.
    swap_mark = len(session.log())
    forward_a_start(session)
    session.wait_for_log(r"update download of %s: finished" % re.escape(build), swap_mark, "the other setup downloaded")
    check_equal(len(session.server.requests_for("/other.exe")), 1, "requests for the other setup")
    gate.unlink()
    closer.join(timeout=WAIT_S + 60)
    check(not closer.is_alive(), "the close probe did not end")
    check_equal(answered.get("exitCode"), 0, "the program's exit code after Yes")
    session.wine.wait_until_idle()
    log = session.log()[mark:]
    check(not re.search(r"update setup of .* started with", log), "a setup was started:\n%s" % log[-2000:])
    check(re.search(r"update setup of %s not started: the ready update changed" % re.escape(build), log),
          "the log does not say why nothing was installed:\n%s" % log[-2000:])
    check_equal(session.wine.probe("keys", STORE_KEY)[STORE_KEY].get("SetupStarted"), None,
                "SetupStarted after the exit")


# --- The setup's own outcome and the loop guard --------------------------------------------------------

def recorded_outcome(session):
    values = session.wine.probe("keys", STORE_KEY)[STORE_KEY] or {}
    return (values.get(SETUP_OUTCOME_VALUE_NAME) or {}).get("value")


def awaited_outcome(session, what):
    """The setup's record once it is there, waited for inside one probe (not a Wine start a poll)."""
    result = session.wine.probe("wait-value", STORE_KEY, SETUP_OUTCOME_VALUE_NAME, str(SETUP_WAIT_S * 1000),
                                timeout=SETUP_WAIT_S + 60)
    if not result["appeared"]:
        raise Failure("never saw %s" % what)
    return ((result["values"] or {}).get(SETUP_OUTCOME_VALUE_NAME) or {}).get("value")


def case_critical_survives_old_starts(session):
    """A critical build's setup, started at close, finds the old program started again while it waits,
    three times: each time it gives up and says so, no start counts that as a failed attempt, and the
    fourth close installs the build. The setup served is the newer build's made to wait seconds, not the
    release's minute, for the program to go (update_short_wait_setup makes it)."""
    args = session.args
    install(session.wine, "/S")
    folder = default_folder(session.state)
    program = folder + "\\" + PROGRAM
    setup_bytes = update_test.short_wait_setup(args).read_bytes()
    session.serve_setup(setup_bytes, args.newer_build, 1, critical=True)
    build = re.escape(args.newer_build)
    offered = r"update feed accepted: sequence %d, build %s: offered" % (update_test.SEQUENCE_BASE + 1, build)
    for attempt in range(1, 4):
        report, mark = session.start(program)
        if attempt > 1:
            session.wait_for_log(r"update setup of %s: still not installed at this start, not a failed attempt "
                                 r"\(the program ran again while the setup waited for it to close\)" % build, mark,
                                 "the setup's record read (attempt %d)" % attempt)
        session.wait_for_log(offered, mark, "the critical build offered (attempt %d)" % attempt)
        session.wait_for_state(report, {"ready"}, "the update ready (attempt %d)" % attempt)
        # The user starts the old program again as the first one ends: the holder keeps its mutex from
        # going in between, so that the setup, which checks it every quarter of a second, sees no gap.
        gate = session.wine.folder / ("hold-%d.json" % attempt)
        holder = threading.Thread(target=lambda: session.wine.probe("hold-mutex", session.wine.windows(gate)),
                                  daemon=True)
        holder.start()
        wait_until(gate.exists, WAIT_S, "the mutex held (attempt %d)" % attempt)
        session.close_with_yes()
        session.wait_for_log(r"update setup of %s started with /S /UPDATE\n" % build, mark,
                             "the setup started (attempt %d)" % attempt)
        report, mark = session.start(program, check_now=False)
        gate.unlink()
        holder.join(timeout=WAIT_S)
        session.wait_for_log(r"update setup of %s: not installed yet at this start \(the setup still runs\)" % build,
                             mark, "the setup left undecided while it runs (attempt %d)" % attempt)
        check_equal(awaited_outcome(session, "the setup's record (attempt %d)" % attempt),
                    "%s program-running" % args.newer_build, "the setup's record (attempt %d)" % attempt)
        session.stop()
        session.wine.wait_until_idle()
        check_equal(installed_version(session), args.running_build, "the installed build (attempt %d)" % attempt)
    check(not re.search(r"failed attempt \d", session.log()), "a failed attempt was counted:\n%s" % session.log()[-3000:])

    report, mark = session.start(program)
    session.wait_for_log(offered, mark, "the critical build still offered")
    session.wait_for_state(report, {"ready"}, "the update ready at last")
    session.close_with_yes()
    session.wine.wait_until_idle()
    check_equal(installed_version(session), args.newer_build, "the installed build at the end")
    check_equal(recorded_outcome(session), "%s installed" % args.newer_build, "the setup's last record")
    report, mark = session.start(program, check_now=False)
    session.wait_for_log(r"update setup of %s: installed" % build, mark, "the setup's outcome read")
    session.stop()


CASES = {
    "deadline": case_deadline,
    "long_location": case_long_location,
    "republished_build": case_republished_build,
    "consent_swap": case_consent_swap,
    "critical_survives_old_starts": case_critical_survives_old_starts,
}


if __name__ == "__main__":
    sys.exit(update_test.main(CASES))
